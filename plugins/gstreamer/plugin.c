// SPDX-License-Identifier: MIT
// The plugin mulores: registers the element muloresample.
#include <gst/gst.h>

#include "gstmuloresample.h"

// Runs when GStreamer loads the plugin; a FALSE from the registration makes the load fail.
static gboolean plugin_init(GstPlugin* plugin) {
  // Rank NONE keeps autoplugging from choosing the element, so a pipeline has to name it.
  return gst_element_register(plugin, "muloresample", GST_RANK_NONE, GST_TYPE_MULO_RESAMPLE);
}

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, mulores,
                  "Sample-rate conversion of 16-bit audio with libmulo_RES", plugin_init,
                  MULO_GST_VERSION, "MIT/X11", "libmulo_RES", "libmulo_RES")
