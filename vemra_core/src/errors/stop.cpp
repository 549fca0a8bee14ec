/*
 * Raises InternalStop with the message and call site; the unreachable and not-implemented variants
 * only prefix fixed text before handing on to stop.
 */
#include "errors/stop.hpp"

namespace vemra {

void stop(std::string message, SourceLocation where) {
  throw InternalStop(std::move(message), where);
}

void stop_unreachable(std::string_view message, SourceLocation where) {
  stop("internal error: entered unreachable code: " + std::string(message), where);
}

void stop_not_implemented(std::string_view message, SourceLocation where) {
  stop("not yet implemented: " + std::string(message), where);
}

}  // namespace vemra
