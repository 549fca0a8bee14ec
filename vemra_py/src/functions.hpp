// The module functions, each as the method definition that registers it.
#pragma once

#include "binding/object.hpp"

namespace vemra::py {

// A module function taking its arguments by position or keyword.
inline PyMethodDef function(const char* name, FastFunction fn, const char* signature, const char* prose) {
  return method(name, fn, signature, prose);
}

PyMethodDef launch_viewer_def();
PyMethodDef check_min_width_morphological_def();
PyMethodDef check_min_width_cell_def();
PyMethodDef read_gds_file_def();
PyMethodDef write_gds_file_def();
PyMethodDef load_tech_file_def();
PyMethodDef run_drc_def();
PyMethodDef legalize_polygon_def();
PyMethodDef legalize_cell_layer_def();
PyMethodDef rebuild_interaction_cache_def();
PyMethodDef is_legal_placement_def();
PyMethodDef max_legal_translation_def();

}  // namespace vemra::py
