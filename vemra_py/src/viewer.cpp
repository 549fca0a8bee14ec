// launch_viewer: opens the viewer window on a copy of a design and blocks,
// with the interpreter lock held, until the window is closed.
#include <cstdio>

#include "classes.hpp"
#include "functions.hpp"
#include "viewer/app/viewer_app.hpp"
#include "viewer/app/window.hpp"

namespace vemra::py {
namespace {

constexpr const char* kAppName = "GDS Layout Viewer (via Python)";

void say(const char* line) {
  std::fputs(line, stderr);
}

PyObject* launch_viewer(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Signature sig{"launch_viewer()", {"design"}, 1};
  return function_call(sig, args, nargs, kwnames, [&](Args& a) {
    // The window works on its own copy; the script's object is never touched.
    auto design = std::make_shared<Design>(a.get<Design>(0));

    say("[viewer] launch_viewer: building native options\n");
    viewer::NativeOptions options;
    options.inner_width = 1200.0f;
    options.inner_height = 800.0f;

    say("[viewer] launch_viewer: calling run_native\n");
    auto creator = [design](const viewer::CreationContext& cc) {
      say("[viewer] app_creator: building LayoutViewer\n");
      viewer::FrameUpdate app = make_viewer_app(cc, std::move(*design));
      say("[viewer] app_creator: LayoutViewer ready\n");
      return app;
    };
    std::optional<std::string> error;
    try {
      error = viewer::run_native(kAppName, options, std::move(creator));
    } catch (...) {
      say("[viewer] run_native returned\n");
      throw;
    }
    say("[viewer] run_native returned\n");
    if (error) raise(PyExc_RuntimeError, *error);
    Py_RETURN_NONE;
  });
}

}  // namespace

PyMethodDef launch_viewer_def() {
  return function("launch_viewer", launch_viewer, "(design)", nullptr);
}

}  // namespace vemra::py
