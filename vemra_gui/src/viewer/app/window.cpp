#include "viewer/app/window.hpp"

#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <chrono>

#define GLFW_INCLUDE_NONE
#include <GL/gl.h>
#include <GLFW/glfw3.h>

#include "viewer/app/imgui_session.hpp"

namespace vemra::viewer {
namespace {

// GLFW reports failures through a callback; the first text of a call is the
// one that explains it (later ones are consequences).
std::optional<std::string> first_glfw_error;

void remember_glfw_error(int, const char* description) {
  if (!first_glfw_error) first_glfw_error = description ? description : "unknown window-layer error";
}

std::string take_glfw_error(const char* fallback) {
  std::string text = first_glfw_error.value_or(fallback);
  first_glfw_error.reset();
  return text;
}

// glfwInit ... glfwTerminate, so that each call starts from nothing.
class GlfwLibrary {
 public:
  GlfwLibrary() {
    first_glfw_error.reset();
    glfwSetErrorCallback(remember_glfw_error);
    ok_ = glfwInit() == GLFW_TRUE;
  }
  ~GlfwLibrary() {
    if (ok_) glfwTerminate();
    glfwSetErrorCallback(nullptr);
  }
  GlfwLibrary(const GlfwLibrary&) = delete;
  GlfwLibrary& operator=(const GlfwLibrary&) = delete;
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
};

class Window {
 public:
  Window(const std::string& title, const NativeOptions& options) {
    handle_ = glfwCreateWindow(static_cast<int>(options.inner_width), static_cast<int>(options.inner_height),
                               title.c_str(), nullptr, nullptr);
  }
  ~Window() {
    if (handle_) glfwDestroyWindow(handle_);
  }
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  GLFWwindow* get() const { return handle_; }

 private:
  GLFWwindow* handle_ = nullptr;
};

// The two ImGui backends, shut down before the context that they serve.
class Backends {
 public:
  explicit Backends(GLFWwindow* window) {
    glfw_ = ImGui_ImplGlfw_InitForOpenGL(window, true);
    opengl_ = glfw_ && ImGui_ImplOpenGL3_Init(nullptr);
  }
  ~Backends() {
    if (opengl_) ImGui_ImplOpenGL3_Shutdown();
    if (glfw_) ImGui_ImplGlfw_Shutdown();
  }
  Backends(const Backends&) = delete;
  Backends& operator=(const Backends&) = delete;
  bool ok() const { return opengl_; }

 private:
  bool glfw_ = false;
  bool opengl_ = false;
};

// Without vsync (Xvfb has none) an idle loop would spin: wait for input, but
// repaint now and then so that the frame-time read-out stays current.
constexpr double kIdleRepaintSeconds = 0.1;

}  // namespace

std::optional<std::string> run_native(const std::string& app_name, const NativeOptions& options, AppCreator creator) {
  GlfwLibrary glfw;
  if (!glfw.ok()) return take_glfw_error("the window layer could not be initialised");
  Window window(app_name, options);
  if (!window.get()) return take_glfw_error("the window could not be created");
  glfwMakeContextCurrent(window.get());
  glfwSwapInterval(1);

  ImGuiSession session;
  Backends backends(window.get());
  if (!backends.ok()) return std::string("the OpenGL renderer could not be initialised");

  float render_ms = 0.0f;
  CreationContext cc{session.fonts(), &render_ms};
  FrameUpdate update = creator(cc);
  creator = nullptr;  // one-shot: whatever it captured is released now

  while (!glfwWindowShouldClose(window.get())) {
    glfwWaitEventsTimeout(kIdleRepaintSeconds);
    if (glfwWindowShouldClose(window.get())) break;
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    session.frame(update);
    const auto render_start = std::chrono::steady_clock::now();
    int width = 0;
    int height = 0;
    glfwGetFramebufferSize(window.get(), &width, &height);
    glViewport(0, 0, width, height);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    glfwSwapBuffers(window.get());
    // The swap returns before a software renderer has drawn: wait for it,
    // so that the time covers the drawing.
    glFinish();
    render_ms = std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() - render_start).count();
  }
  return std::nullopt;
}

}  // namespace vemra::viewer
