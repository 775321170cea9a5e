// SPDX-License-Identifier: MIT
/*
 * muloresample: converts the rate of interleaved S16LE audio with
 * libmulo_RES. The output rate comes from downstream caps; equal rates pass
 * through. Properties: quality (default, medium, high), adjust-ppm (medium
 * and high, changeable while playing), and the engine and delay of the
 * converter in use (read-only).
 */
#ifndef GST_MULO_RESAMPLE_H
#define GST_MULO_RESAMPLE_H

#include <gst/base/gstbasetransform.h>
#include <gst/gst.h>

#include "mulo_gst_stream.h"

G_BEGIN_DECLS

#define GST_TYPE_MULO_RESAMPLE (gst_mulo_resample_get_type())
G_DECLARE_FINAL_TYPE(GstMuloResample, gst_mulo_resample, GST, MULO_RESAMPLE, GstBaseTransform)

#define GST_TYPE_MULO_RESAMPLE_QUALITY (gst_mulo_resample_quality_get_type())
GType gst_mulo_resample_quality_get_type(void);

struct _GstMuloResample {
  GstBaseTransform parent;

  /* Properties, under the object lock. */
  gint quality;
  gint32 adjust_ppb;
  gchar* engine;
  gdouble delay;
  GstClockTime latency; /* what the element holds back when converting */

  /* Streaming thread only. */
  MuloGstStream stream;
  gboolean open;
  gint in_rate;
  gint out_rate;
  gint channels;
  gint32 applied_ppb;
  gboolean warned_adjust;
  GstClockTime t0;       /* time of the first input frame since the start */
  guint64 out_offset;    /* output frames pushed since the start */
  gboolean need_discont; /* the next output buffer starts a new stream */
  /* The format last refused (in_rate 0: none), reported once. */
  gint refused_in_rate;
  gint refused_out_rate;
  gint refused_channels;
  gint refused_quality;
};

G_END_DECLS

#endif
