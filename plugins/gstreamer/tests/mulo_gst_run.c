// SPDX-License-Identifier: MIT
// Helper of the pipeline tests: runs a pipeline description (gst-launch-1.0's
// syntax, one or more arguments) in PLAYING until the end of the stream or the
// first error.
//   Exit status 0 at the end of the stream; 1 after an error, printed as
//     ERROR: from element PATH: MESSAGE
//     Additional debug info:
//     DEBUG
//   2 when the description does not parse, or the pipeline does not start
//   without an error saying why.
// The bus is read with gst_bus_timed_pop_filtered, so a message posted before
// the wait begins stays queued until it is read. gst-launch-1.0 (1.22) quits
// its main loop from the bus's synchronous handler, in the thread that posts:
// an error posted while the pipeline goes to PAUSED, before the tool enters
// g_main_loop_run, is lost there (g_main_loop_run marks the loop running
// again), and the tool then waits for a preroll that never comes.
#include <gst/gst.h>
#include <stdio.h>

static void print_error(GstMessage* msg) {
  GError* err = NULL;
  gchar* debug = NULL;
  gst_message_parse_error(msg, &err, &debug);
  gchar* path = gst_object_get_path_string(GST_MESSAGE_SRC(msg));
  printf("ERROR: from element %s: %s\n", path, err->message);
  if (debug != NULL) {
    printf("Additional debug info:\n%s\n", debug);
  }
  fflush(stdout);
  g_free(path);
  g_free(debug);
  g_error_free(err);
}

int main(int argc, char** argv) {
  gst_init(&argc, &argv);
  if (argc < 2) {
    fprintf(stderr, "usage: %s PIPELINE-DESCRIPTION...\n", argv[0]);
    return 2;
  }
  GError* err = NULL;
  GstElement* pipeline = gst_parse_launchv((const gchar**)(argv + 1), &err);
  if (pipeline == NULL || err != NULL) {
    fprintf(stderr, "the pipeline does not parse: %s\n", err != NULL ? err->message : "?");
    g_clear_error(&err);
    if (pipeline != NULL) {
      gst_object_unref(pipeline);
    }
    return 2;
  }
  if (!GST_IS_PIPELINE(pipeline)) {
    // a single element: the pipeline around it brings the bus
    GstElement* outer = gst_pipeline_new(NULL);
    gst_bin_add(GST_BIN(outer), pipeline);
    pipeline = outer;
  }
  GstBus* bus = gst_element_get_bus(pipeline);
  // An element refusing the state change has posted its error by the time the
  // call returns; without one, nothing more would come to wait for.
  const gboolean started =
      gst_element_set_state(pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
  GstMessage* msg = gst_bus_timed_pop_filtered(bus, started ? GST_CLOCK_TIME_NONE : 0,
                                               GST_MESSAGE_ERROR | GST_MESSAGE_EOS);
  int status = 0;
  if (msg != NULL && GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR) {
    print_error(msg);
    status = 1;
  } else if (!started) {
    fprintf(stderr, "the pipeline does not start, and no element says why\n");
    status = 2;
  }
  if (msg != NULL) {
    gst_message_unref(msg);
  }
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(bus);
  gst_object_unref(pipeline);
  gst_deinit();
  return status;
}
