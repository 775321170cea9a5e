// SPDX-License-Identifier: MIT
#include "gstmuloresample.h"

#include <math.h>
#include <string.h>

// Converts the sample rate of interleaved 16-bit audio as a GStreamer base transform, with
// libmulo_RES doing the arithmetic. Negotiation opens a converter stream for one pair of rates,
// channel count and quality; each input buffer is then checked for a discontinuity, pushed through
// the stream and stamped by counting output frames from the first input's timestamp. A format
// change, a discontinuity or the end of the input drains the tail before the stream starts again.
// Properties cross threads under the object lock, as plain values that the streaming code picks up
// or publishes.
GST_DEBUG_CATEGORY_STATIC(mulo_resample_debug);
#define GST_CAT_DEFAULT mulo_resample_debug

// Both pad templates use these caps. The rate limits are written out inside the string, so they
// have to change together with MULO_MIN_RATE and MULO_MAX_RATE below.
#define MULO_CAPS                                                                        \
  "audio/x-raw, format = (string) S16LE, layout = (string) interleaved, rate = (int) [ " \
  "8000, 192000 ], channels = (int) [ 1, 8 ]"

#define MULO_MIN_RATE 8000
#define MULO_MAX_RATE 192000
// The library limit is in parts per billion and the property in parts per million. The floating
// divisor keeps a fractional limit from being cut off.
#define MULO_MAX_ADJUST_PPM (ZIR_RATIO_ADJUST_MAX_PPB / 1000.0)

// GObject property ids start at 1, so PROP_0 only holds the zero place.
enum { PROP_0, PROP_QUALITY, PROP_ADJUST_PPM, PROP_ENGINE, PROP_DELAY };

static GstStaticPadTemplate sink_template =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS(MULO_CAPS));
static GstStaticPadTemplate src_template =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS(MULO_CAPS));

// Also defines gst_mulo_resample_parent_class, through which the overrides below chain up.
G_DEFINE_TYPE(GstMuloResample, gst_mulo_resample, GST_TYPE_BASE_TRANSFORM)

GType gst_mulo_resample_quality_get_type(void) {
  static gsize type = 0;
  // GObject keeps a pointer to this table instead of copying it, so it has to be static. The
  // zeroed last entry ends the list.
  static const GEnumValue values[] = {
      {ZIR_QUALITY_DEFAULT, "The converter a device uses (the library's default routes)",
       "default"},
      {ZIR_QUALITY_MEDIUM, "Anti-aliasing converter, 70 dB rejection", "medium"},
      {ZIR_QUALITY_HIGH, "Anti-aliasing converter, 90 dB rejection", "high"},
      {0, NULL, NULL}};
  // Several threads may ask for the type at once; one registers it and the others wait for the
  // result.
  if (g_once_init_enter(&type)) {
    g_once_init_leave(&type, g_enum_register_static("GstMuloResampleQuality", values));
  }
  return (GType)type;
}

static const char* quality_name(gint quality) {
  switch (quality) {
    case ZIR_QUALITY_DEFAULT:
      return "default";
    case ZIR_QUALITY_MEDIUM:
      return "medium";
    default:
      return "high";
  }
}

// A frame is one 2-byte sample per channel, so stereo takes 4 bytes. The result follows the
// negotiated channel count, which is why an old stream must be drained before set_caps overwrites
// that field.
static gint bytes_per_frame(const GstMuloResample* self) { return self->channels * 2; }

/* What the element holds back: the converter's delay plus the input frames
 * short of a whole block multiple. */
static GstClockTime stream_latency(const GstMuloResample* self) {
  // The delay counts output frames and the held input counts input frames, so each is divided by
  // its own rate. With a delay of 48 frames at 48000 Hz and a granularity of 441 at 44100 Hz, that
  // is 1 ms plus 440/44100 s, about 10.98 ms. Rounding up keeps the reported latency from falling
  // short.
  const double delay = mulo_gst_stream_delay(&self->stream);
  const double held =
      delay / self->out_rate + (double)(self->stream.granularity - 1) / self->in_rate;
  return (GstClockTime)ceil(held * GST_SECOND);
}

/* Copies what the properties engine and delay report, and tells the
 * pipeline when the latency changed. */
static void publish_state(GstMuloResample* self, gboolean latency_changed) {
  ZirResamplerInfo info;
  memset(&info, 0, sizeof info);
  info.struct_size = sizeof info;
  // The open test comes first so that a closed stream's handle is not used. Without info, the
  // published engine is NULL and delay and latency are zero.
  const gboolean have = self->open && ZIR_Resampler_GetInfo(self->stream.handle, &info) == 0;
  const double delay = have ? mulo_gst_stream_delay(&self->stream) : 0.0;
  const GstClockTime latency = have ? stream_latency(self) : 0;
  // The library has been asked already, so the lock covers just the swap of the values that
  // get_property and the latency query read from other threads.
  GST_OBJECT_LOCK(self);
  g_free(self->engine);
  self->engine = have ? g_strdup(info.engine) : NULL;
  self->delay = delay;
  self->latency = latency;
  GST_OBJECT_UNLOCK(self);
  // Notify after unlocking: a handler may read the property at once, and get_property takes the
  // same non-recursive lock.
  g_object_notify(G_OBJECT(self), "engine");
  g_object_notify(G_OBJECT(self), "delay");
  if (latency_changed) {
    gst_element_post_message(GST_ELEMENT(self), gst_message_new_latency(GST_OBJECT(self)));
  }
}

// The next output counts from frame zero and carries the DISCONT flag. The start time stays
// invalid until transform takes it from the first input of the new stream.
static void reset_timing(GstMuloResample* self) {
  self->t0 = GST_CLOCK_TIME_NONE;
  self->out_offset = 0;
  self->need_discont = TRUE;
}

static void stamp(GstMuloResample* self, GstBuffer* buf, guint64 frames) {
  // Both edges are scaled from the running frame count instead of adding up durations, so rounding
  // errors do not build up. At 44100 Hz, two buffers of 1024 frames end at 23219954 and 46439909
  // ns; their durations differ by 1 ns, yet they join without a gap.
  const guint64 start = gst_util_uint64_scale_int(self->out_offset, GST_SECOND, self->out_rate);
  const guint64 end =
      gst_util_uint64_scale_int(self->out_offset + frames, GST_SECOND, self->out_rate);
  if (GST_CLOCK_TIME_IS_VALID(self->t0)) {
    GST_BUFFER_PTS(buf) = self->t0 + start;
  } else {
    GST_BUFFER_PTS(buf) = GST_CLOCK_TIME_NONE;
  }
  GST_BUFFER_DTS(buf) = GST_CLOCK_TIME_NONE;
  GST_BUFFER_DURATION(buf) = end - start;
  GST_BUFFER_OFFSET(buf) = self->out_offset;
  GST_BUFFER_OFFSET_END(buf) = self->out_offset + frames;
  // Only the first buffer after a reset is marked. The flag is cleared explicitly on the others
  // because the buffer may already carry one.
  if (self->need_discont) {
    GST_BUFFER_FLAG_SET(buf, GST_BUFFER_FLAG_DISCONT);
  } else {
    GST_BUFFER_FLAG_UNSET(buf, GST_BUFFER_FLAG_DISCONT);
  }
  self->need_discont = FALSE;
  self->out_offset += frames;
}

// Posts the error on the bus and returns FALSE, so a caller can use it as its own result. The code
// is 64 bits wide because push and drain return either a frame count or a negative code in one
// value.
static gboolean library_failed(GstMuloResample* self, const char* what, gint64 code) {
  GST_ELEMENT_ERROR(self, STREAM, FAILED,
                    ("libmulo_RES failed to %s: %s", what, ZIR_Resampler_StrError((int32_t)code)),
                    ("%d Hz -> %d Hz, %d channels", self->in_rate, self->out_rate, self->channels));
  return FALSE;
}

/* Starts the stream again from a fresh converter (the adjustment stays). */
static gboolean restart(GstMuloResample* self) {
  const int32_t rc = mulo_gst_stream_restart(&self->stream);
  // Timing is reset even if the restart fails, so no later output continues the old frame count.
  reset_timing(self);
  return rc == 0 || library_failed(self, "reset the converter", rc);
}

/* Ends the stream: the rest of the aligned output goes downstream, then the
 * converter starts afresh. */
static GstFlowReturn drain(GstMuloResample* self) {
  GstFlowReturn flow = GST_FLOW_OK;
  // A stream that has had no input has no tail, and so counts as drained.
  if (!self->open || !mulo_gst_stream_started(&self->stream)) {
    return flow;
  }
  const int64_t most = mulo_gst_stream_max_drain(&self->stream);
  if (most <= 0) {
    /* the aligned length is out already */
    return restart(self) ? flow : GST_FLOW_ERROR;
  }
  // Room is made for the largest possible tail, and the buffer is cut to the real length once the
  // converter has reported it.
  GstBuffer* buf = gst_buffer_new_allocate(NULL, (gsize)(most * bytes_per_frame(self)), NULL);
  GstMapInfo map;
  if (buf == NULL || !gst_buffer_map(buf, &map, GST_MAP_WRITE)) {
    if (buf != NULL) gst_buffer_unref(buf);
    // The error is returned whatever the restart gives, but the old stream must not stay half
    // ended.
    restart(self);
    return GST_FLOW_ERROR;
  }
  const int64_t n = mulo_gst_stream_drain(&self->stream, (int16_t*)map.data);
  gst_buffer_unmap(buf, &map);
  if (n < 0) {
    gst_buffer_unref(buf);
    library_failed(self, "drain the converter", n);
    restart(self);
    return GST_FLOW_ERROR;
  }
  if (n > 0) {
    gst_buffer_set_size(buf, (gssize)(n * bytes_per_frame(self)));
    // Stamping has to come before the restart below, which clears the start time and frame count
    // that this tail continues.
    stamp(self, buf, (guint64)n);
    GST_LOG_OBJECT(self, "drained %" G_GINT64_FORMAT " frames", n);
    flow = gst_pad_push(GST_BASE_TRANSFORM_SRC_PAD(self), buf);
  } else {
    gst_buffer_unref(buf);
  }
  // The restart runs even when downstream refused the tail; the push result is kept and returned
  // afterwards.
  if (!restart(self)) {
    return GST_FLOW_ERROR;
  }
  return flow;
}

// May be called on a stream that is already closed, as stop followed by finalize does. Zeroing
// applied_ppb makes the next opened stream receive the property's adjustment again.
static void close_stream(GstMuloResample* self) {
  if (self->open) {
    mulo_gst_stream_close(&self->stream);
    self->open = FALSE;
  }
  self->applied_ppb = 0;
}

/* The adjustment set on the property, in force from the next input on. */
static void apply_adjustment(GstMuloResample* self) {
  // The application may set the property at any time, so the value is copied under the lock and
  // the library is called without it.
  GST_OBJECT_LOCK(self);
  const gint32 ppb = self->adjust_ppb;
  GST_OBJECT_UNLOCK(self);
  if (!self->open || ppb == self->applied_ppb) {
    return;
  }
  if (self->stream.quality == ZIR_QUALITY_DEFAULT) {
    // applied_ppb does not move in this branch, so each buffer would come here and warn again. The
    // flag limits it to one warning until set_caps accepts another format.
    if (!self->warned_adjust) {
      GST_ELEMENT_WARNING(self, LIBRARY, SETTINGS,
                          ("adjust-ppm is ignored: %s (use quality medium or high)",
                           ZIR_Resampler_StrError(RES_ERR_NOT_ADJUSTABLE)),
                          (NULL));
      self->warned_adjust = TRUE;
    }
    return;
  }
  GstBaseTransform* trans = GST_BASE_TRANSFORM(self);
  if (gst_base_transform_is_passthrough(trans)) {
    /* Equal rates were a plain pass; a moved ratio needs the converter,
     * which starts here as a fresh stream. */
    gst_base_transform_set_passthrough(trans, FALSE);
    if (!restart(self)) {
      return;
    }
  }
  const int32_t rc = mulo_gst_stream_set_adjust(&self->stream, ppb);
  if (rc != 0) {
    library_failed(self, "move the ratio", rc);
    return;
  }
  // Recorded only after the library accepted it, so a refused value still differs and is tried
  // again on the next buffer.
  self->applied_ppb = ppb;
  // A moved ratio can change the delay, and leaving passthrough adds latency where there was none,
  // so the pipeline is told to recalculate.
  publish_state(self, TRUE);
}

static GstCaps* gst_mulo_resample_transform_caps(GstBaseTransform* trans, GstPadDirection direction,
                                                 GstCaps* caps, GstCaps* filter) {
  (void)trans;
  (void)direction;
  // Only the rate is widened to the full range; format, layout and channels stay as they are, so
  // the element cannot remix. The rule is the same in both directions, which is why the direction
  // is ignored.
  GstCaps* res = gst_caps_new_empty();
  const guint n = gst_caps_get_size(caps);
  for (guint i = 0; i < n; ++i) {
    GstStructure* s = gst_structure_copy(gst_caps_get_structure(caps, i));
    GstCapsFeatures* f = gst_caps_features_copy(gst_caps_get_features(caps, i));
    gst_structure_set(s, "rate", GST_TYPE_INT_RANGE, MULO_MIN_RATE, MULO_MAX_RATE, NULL);
    // Takes ownership of both copies and drops a structure that is already covered. Entries for
    // 44100 and 48000 Hz that differ in nothing else become one.
    res = gst_caps_merge_structure_full(res, s, f);
  }
  if (filter != NULL) {
    // Putting the filter first keeps its order of preference in the result.
    GstCaps* both = gst_caps_intersect_full(filter, res, GST_CAPS_INTERSECT_FIRST);
    gst_caps_unref(res);
    res = both;
  }
  return res;
}

/* The rate nearest the other side's, so that equal rates pass through when
 * downstream allows them. */
static GstCaps* gst_mulo_resample_fixate_caps(GstBaseTransform* trans, GstPadDirection direction,
                                              GstCaps* caps, GstCaps* othercaps) {
  (void)trans;
  (void)direction;
  // Just the first structure is kept, and it must be writable before its rate is changed. The
  // caller's reference is used up here and the result is handed back.
  othercaps = gst_caps_truncate(gst_caps_make_writable(othercaps));
  GstStructure* s = gst_caps_get_structure(othercaps, 0);
  gint rate = 0;
  if (gst_structure_get_int(gst_caps_get_structure(caps, 0), "rate", &rate)) {
    // With 44100 Hz on one side, a full range gives 44100, while a choice of 32000 or 48000 gives
    // 48000, the closer one.
    gst_structure_fixate_field_nearest_int(s, "rate", rate);
  }
  return gst_caps_fixate(othercaps);
}

static gboolean gst_mulo_resample_get_unit_size(GstBaseTransform* trans, GstCaps* caps,
                                                gsize* size) {
  (void)trans;
  gint channels = 0;
  if (!gst_structure_get_int(gst_caps_get_structure(caps, 0), "channels", &channels) ||
      channels <= 0) {
    return FALSE;
  }
  *size = (gsize)channels * 2;
  return TRUE;
}

static gboolean gst_mulo_resample_transform_size(GstBaseTransform* trans, GstPadDirection direction,
                                                 GstCaps* caps, gsize size, GstCaps* othercaps,
                                                 gsize* othersize) {
  GstMuloResample* self = GST_MULO_RESAMPLE(trans);
  gint channels = 0, rate = 0, other_rate = 0;
  if (!gst_structure_get_int(gst_caps_get_structure(caps, 0), "channels", &channels) ||
      !gst_structure_get_int(gst_caps_get_structure(caps, 0), "rate", &rate) ||
      !gst_structure_get_int(gst_caps_get_structure(othercaps, 0), "rate", &other_rate) ||
      channels <= 0) {
    return FALSE;
  }
  const guint64 frames = size / ((gsize)channels * 2);
  // On the way from input to output this asks the converter for its upper bound, the same one
  // transform checks before it writes.
  if (direction == GST_PAD_SINK && self->open) {
    *othersize =
        (gsize)mulo_gst_stream_max_output(&self->stream, (int64_t)frames) * (gsize)channels * 2;
  } else {
    /* An estimate for the other direction (or before the converter exists). */
    *othersize =
        (gsize)(gst_util_uint64_scale_int_ceil(frames, other_rate, rate) + 2) * (gsize)channels * 2;
  }
  return TRUE;
}

static gboolean gst_mulo_resample_set_caps(GstBaseTransform* trans, GstCaps* incaps,
                                           GstCaps* outcaps) {
  GstMuloResample* self = GST_MULO_RESAMPLE(trans);
  gint in_rate = 0, out_rate = 0, channels = 0;
  if (!gst_structure_get_int(gst_caps_get_structure(incaps, 0), "rate", &in_rate) ||
      !gst_structure_get_int(gst_caps_get_structure(outcaps, 0), "rate", &out_rate) ||
      !gst_structure_get_int(gst_caps_get_structure(incaps, 0), "channels", &channels)) {
    return FALSE;
  }
  // The quality is read here and then belongs to the stream, so a later change of the property
  // takes effect when caps are next set.
  GST_OBJECT_LOCK(self);
  const gint quality = self->quality;
  GST_OBJECT_UNLOCK(self);
  if (self->open && in_rate == self->in_rate && out_rate == self->out_rate &&
      channels == self->channels && quality == self->stream.quality) {
    return TRUE; /* the same format again: the stream goes on */
  }
  /* A new format ends the old stream: its tail goes out in the old format. */
  if (self->open && !gst_base_transform_is_passthrough(trans) && drain(self) != GST_FLOW_OK) {
    GST_DEBUG_OBJECT(self, "downstream refused the old stream's tail");
  }
  close_stream(self);
  const int32_t rc = mulo_gst_stream_open(&self->stream, in_rate, out_rate, channels, quality);
  if (rc != 0 && self->refused_in_rate == in_rate && self->refused_out_rate == out_rate &&
      self->refused_channels == channels && self->refused_quality == quality) {
    return FALSE; /* negotiation retried the same refused format: one error is enough */
  }
  if (rc != 0) {
    self->refused_in_rate = in_rate;
    self->refused_out_rate = out_rate;
    self->refused_channels = channels;
    self->refused_quality = quality;
    GST_ELEMENT_ERROR(self, CORE, NEGOTIATION,
                      ("libmulo_RES does not convert %d Hz to %d Hz with %d channel%s at "
                       "quality %s: %s",
                       in_rate, out_rate, channels, channels == 1 ? "" : "s", quality_name(quality),
                       ZIR_Resampler_StrError(rc)),
                      ("ZIR_Resampler_CreateEx refused the format"));
    publish_state(self, FALSE);
    return FALSE;
  }
  // The open flag and the format fields must be set before apply_adjustment, which returns early
  // on a closed stream and may restart it or report errors using these fields.
  self->open = TRUE;
  // Zero means no refusal is remembered; it cannot match a real rate, as the caps start at 8000
  // Hz.
  self->refused_in_rate = 0;
  self->in_rate = in_rate;
  self->out_rate = out_rate;
  self->channels = channels;
  self->warned_adjust = FALSE;
  reset_timing(self);
  // Has to come before apply_adjustment, which turns passthrough off again when equal rates carry
  // a non-zero adjustment.
  gst_base_transform_set_passthrough(trans, in_rate == out_rate);
  GST_INFO_OBJECT(self, "%d Hz -> %d Hz, %d channels, quality %s", in_rate, out_rate, channels,
                  quality_name(quality));
  apply_adjustment(self);
  publish_state(self, TRUE);
  return TRUE;
}

static void gst_mulo_resample_before_transform(GstBaseTransform* trans, GstBuffer* buffer) {
  GstMuloResample* self = GST_MULO_RESAMPLE(trans);
  if (!self->open) {
    return;
  }
  /* A discontinuity ends the stream before it like the end of the input. */
  if (GST_BUFFER_IS_DISCONT(buffer) && !gst_base_transform_is_passthrough(trans) &&
      mulo_gst_stream_started(&self->stream)) {
    GST_DEBUG_OBJECT(self, "discontinuity: draining and starting afresh");
    // The tail leaves here, ahead of this buffer's own output. The restart inside also lets
    // transform take a new start time from this buffer.
    drain(self);
  }
  // Comes after the drain, so the old tail is finished at the old ratio. It also runs in
  // passthrough, which is how an adjustment set later brings the converter in.
  apply_adjustment(self);
}

static GstFlowReturn gst_mulo_resample_transform(GstBaseTransform* trans, GstBuffer* inbuf,
                                                 GstBuffer* outbuf) {
  GstMuloResample* self = GST_MULO_RESAMPLE(trans);
  if (!self->open) {
    return GST_FLOW_NOT_NEGOTIATED;
  }
  // Only the first input of a stream sets the start time; later input timestamps are not read, as
  // output time follows from the frame count.
  if (!mulo_gst_stream_started(&self->stream)) {
    self->t0 = GST_BUFFER_PTS(inbuf);
  }
  GstMapInfo in, out;
  if (!gst_buffer_map(inbuf, &in, GST_MAP_READ)) {
    return GST_FLOW_ERROR;
  }
  if (!gst_buffer_map(outbuf, &out, GST_MAP_WRITE)) {
    gst_buffer_unmap(inbuf, &in);
    return GST_FLOW_ERROR;
  }
  const int64_t frames = (int64_t)(in.size / (gsize)bytes_per_frame(self));
  const int64_t room = (int64_t)(out.size / (gsize)bytes_per_frame(self));
  // Stays in place as the error when the output buffer is too small, so that case shares the
  // failure path below and the converter does not write past the end.
  int64_t n = RES_ERR_INVALID_SAMPLES;
  if (room >= mulo_gst_stream_max_output(&self->stream, frames)) {
    n = mulo_gst_stream_push(&self->stream, (const int16_t*)in.data, frames, (int16_t*)out.data);
  }
  gst_buffer_unmap(outbuf, &out);
  gst_buffer_unmap(inbuf, &in);
  if (n < 0) {
    library_failed(self, "convert", n);
    return GST_FLOW_ERROR;
  }
  // The buffer was allocated for the upper bound and is cut to what was produced. A size of zero
  // tells generate_output to withhold it.
  gst_buffer_set_size(outbuf, (gssize)(n * bytes_per_frame(self)));
  // An empty buffer is not stamped, so a pending DISCONT mark waits for the first buffer that has
  // frames.
  if (n > 0) {
    stamp(self, outbuf, (guint64)n);
  }
  return GST_FLOW_OK;
}

/* An input that completes no output frame pushes nothing. (A dropped
 * buffer would mark the next output as a discontinuity.) */
static GstFlowReturn gst_mulo_resample_generate_output(GstBaseTransform* trans,
                                                       GstBuffer** outbuf) {
  const GstFlowReturn ret =
      GST_BASE_TRANSFORM_CLASS(gst_mulo_resample_parent_class)->generate_output(trans, outbuf);
  // In passthrough the buffer is the input itself, so even an empty one is forwarded. Otherwise
  // the reference is released here and NULL with an OK result means nothing to push yet.
  if (ret == GST_FLOW_OK && *outbuf != NULL && !gst_base_transform_is_passthrough(trans) &&
      gst_buffer_get_size(*outbuf) == 0) {
    gst_buffer_unref(*outbuf);
    *outbuf = NULL;
  }
  return ret;
}

static gboolean gst_mulo_resample_sink_event(GstBaseTransform* trans, GstEvent* event) {
  GstMuloResample* self = GST_MULO_RESAMPLE(trans);
  switch (GST_EVENT_TYPE(event)) {
    // The tail must go out before the event is forwarded below, since downstream takes no more
    // data after EOS.
    case GST_EVENT_EOS:
      if (self->open && !gst_base_transform_is_passthrough(trans)) {
        drain(self);
      }
      break;
    // A flush throws data away, so the stream restarts without a drain.
    case GST_EVENT_FLUSH_STOP:
      if (self->open) {
        restart(self);
      }
      break;
    default:
      break;
  }
  return GST_BASE_TRANSFORM_CLASS(gst_mulo_resample_parent_class)->sink_event(trans, event);
}

static gboolean gst_mulo_resample_query(GstBaseTransform* trans, GstPadDirection direction,
                                        GstQuery* query) {
  GstMuloResample* self = GST_MULO_RESAMPLE(trans);
  if (direction != GST_PAD_SRC || GST_QUERY_TYPE(query) != GST_QUERY_LATENCY) {
    return GST_BASE_TRANSFORM_CLASS(gst_mulo_resample_parent_class)->query(trans, direction, query);
  }
  GstPad* peer = gst_pad_get_peer(GST_BASE_TRANSFORM_SINK_PAD(trans));
  if (peer == NULL) {
    return FALSE;
  }
  // Upstream fills in its latency first, and this element adds its own. With 20 ms minimum and 40
  // ms maximum from upstream and 11 ms here, the answer is 31 and 51 ms.
  const gboolean ok = gst_pad_query(peer, query);
  gst_object_unref(peer);
  if (!ok) {
    return FALSE;
  }
  gboolean live = FALSE;
  GstClockTime min = 0, max = 0;
  gst_query_parse_latency(query, &live, &min, &max);
  const gboolean passthrough = gst_base_transform_is_passthrough(trans);
  GST_OBJECT_LOCK(self);
  // The stored latency describes the converter even while equal rates bypass it, so passthrough is
  // checked at the time of the query.
  const GstClockTime ours = passthrough ? 0 : self->latency;
  GST_OBJECT_UNLOCK(self);
  GST_DEBUG_OBJECT(self, "latency %" GST_TIME_FORMAT, GST_TIME_ARGS(ours));
  min += ours;
  // An invalid maximum means no limit; adding to it would wrap round to a small number.
  if (GST_CLOCK_TIME_IS_VALID(max)) {
    max += ours;
  }
  gst_query_set_latency(query, live, min, max);
  return TRUE;
}

static gboolean gst_mulo_resample_stop(GstBaseTransform* trans) {
  GstMuloResample* self = GST_MULO_RESAMPLE(trans);
  close_stream(self);
  // Forgetting the refusal lets the same unsupported format raise its error again after a restart
  // of the element.
  self->refused_in_rate = 0;
  publish_state(self, FALSE);
  return TRUE;
}

static void gst_mulo_resample_set_property(GObject* object, guint prop_id, const GValue* value,
                                           GParamSpec* pspec) {
  GstMuloResample* self = GST_MULO_RESAMPLE(object);
  switch (prop_id) {
    case PROP_QUALITY:
      GST_OBJECT_LOCK(self);
      self->quality = g_value_get_enum(value);
      GST_OBJECT_UNLOCK(self);
      break;
    case PROP_ADJUST_PPM:
      GST_OBJECT_LOCK(self);
      // Stored in whole parts per billion: 12.3456 ppm becomes 12346 and reads back as 12.346. The
      // converter gets it from apply_adjustment on the next buffer.
      self->adjust_ppb = (gint32)llround(g_value_get_double(value) * 1000.0);
      GST_OBJECT_UNLOCK(self);
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
      break;
  }
}

static void gst_mulo_resample_get_property(GObject* object, guint prop_id, GValue* value,
                                           GParamSpec* pspec) {
  GstMuloResample* self = GST_MULO_RESAMPLE(object);
  GST_OBJECT_LOCK(self);
  switch (prop_id) {
    case PROP_QUALITY:
      g_value_set_enum(value, self->quality);
      break;
    case PROP_ADJUST_PPM:
      g_value_set_double(value, self->adjust_ppb / 1000.0);
      break;
    case PROP_ENGINE:
      g_value_set_string(value, self->engine);
      break;
    case PROP_DELAY:
      g_value_set_double(value, self->delay);
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
      break;
  }
  GST_OBJECT_UNLOCK(self);
}

static void gst_mulo_resample_finalize(GObject* object) {
  GstMuloResample* self = GST_MULO_RESAMPLE(object);
  close_stream(self);
  g_free(self->engine);
  // Chaining up comes last because the parent's finalize ends the life of the instance.
  G_OBJECT_CLASS(gst_mulo_resample_parent_class)->finalize(object);
}

static void gst_mulo_resample_class_init(GstMuloResampleClass* klass) {
  GObjectClass* gobject_class = G_OBJECT_CLASS(klass);
  GstElementClass* element_class = GST_ELEMENT_CLASS(klass);
  GstBaseTransformClass* trans_class = GST_BASE_TRANSFORM_CLASS(klass);

  GST_DEBUG_CATEGORY_INIT(mulo_resample_debug, "muloresample", 0,
                          "libmulo_RES sample-rate converter");

  gobject_class->set_property = gst_mulo_resample_set_property;
  gobject_class->get_property = gst_mulo_resample_get_property;
  gobject_class->finalize = gst_mulo_resample_finalize;

  g_object_class_install_property(
      gobject_class, PROP_QUALITY,
      g_param_spec_enum("quality", "Quality", "Converter level of libmulo_RES",
                        GST_TYPE_MULO_RESAMPLE_QUALITY, ZIR_QUALITY_HIGH,
                        G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_READY));
  g_object_class_install_property(
      gobject_class, PROP_ADJUST_PPM,
      g_param_spec_double("adjust-ppm", "Ratio adjustment",
                          "Moves the conversion ratio by this many parts per million, for "
                          "clock-drift compensation (quality medium and high)",
                          -MULO_MAX_ADJUST_PPM, MULO_MAX_ADJUST_PPM, 0.0,
                          G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_PLAYING));
  g_object_class_install_property(
      gobject_class, PROP_ENGINE,
      g_param_spec_string("engine", "Engine", "The library's engine serving the negotiated pair",
                          NULL, G_PARAM_READABLE | G_PARAM_STATIC_STRINGS));
  g_object_class_install_property(
      gobject_class, PROP_DELAY,
      g_param_spec_double("delay", "Delay",
                          "Group delay of the converter in output frames, as the library "
                          "reports it",
                          0.0, G_MAXDOUBLE, 0.0, G_PARAM_READABLE | G_PARAM_STATIC_STRINGS));

  gst_element_class_add_static_pad_template(element_class, &sink_template);
  gst_element_class_add_static_pad_template(element_class, &src_template);
  gst_element_class_set_static_metadata(
      element_class, "libmulo_RES audio resampler", "Filter/Converter/Audio",
      "Converts the sample rate of 16-bit audio with libmulo_RES", "libmulo_RES developers");

  trans_class->transform_caps = GST_DEBUG_FUNCPTR(gst_mulo_resample_transform_caps);
  trans_class->fixate_caps = GST_DEBUG_FUNCPTR(gst_mulo_resample_fixate_caps);
  trans_class->get_unit_size = GST_DEBUG_FUNCPTR(gst_mulo_resample_get_unit_size);
  trans_class->transform_size = GST_DEBUG_FUNCPTR(gst_mulo_resample_transform_size);
  trans_class->set_caps = GST_DEBUG_FUNCPTR(gst_mulo_resample_set_caps);
  trans_class->before_transform = GST_DEBUG_FUNCPTR(gst_mulo_resample_before_transform);
  trans_class->transform = GST_DEBUG_FUNCPTR(gst_mulo_resample_transform);
  trans_class->generate_output = GST_DEBUG_FUNCPTR(gst_mulo_resample_generate_output);
  trans_class->sink_event = GST_DEBUG_FUNCPTR(gst_mulo_resample_sink_event);
  trans_class->query = GST_DEBUG_FUNCPTR(gst_mulo_resample_query);
  trans_class->stop = GST_DEBUG_FUNCPTR(gst_mulo_resample_stop);
  // Equal caps do not prove that the converter can be skipped, since an adjustment may still move
  // the ratio. set_caps and apply_adjustment make that choice instead of the base class.
  trans_class->passthrough_on_same_caps = FALSE;
}

// GObject hands over zeroed memory, so the stream begins closed with no adjustment and no
// remembered refusal. Only fields with another starting value are set, and the quality must match
// the default declared for its property.
static void gst_mulo_resample_init(GstMuloResample* self) {
  self->quality = ZIR_QUALITY_HIGH;
  self->t0 = GST_CLOCK_TIME_NONE;
  self->need_discont = TRUE;
}
