// SPDX-License-Identifier: MIT
// The element muloresample in GStreamer's check harness, against the
// library's own stream for the same input: values, lengths, timestamps,
// flushes, discontinuities, renegotiation, latency, refusals, the ratio
// adjustment and passthrough.
#include <gst/base/gstbasetransform.h>
#include <gst/check/gstcheck.h>
#include <gst/check/gstharness.h>
#include <math.h>
#include <string.h>

#include "mulo_res.h"

#define CAPS_FMT "audio/x-raw,format=S16LE,layout=interleaved,rate=%d,channels=%d"

typedef struct {
  int16_t* data;
  int64_t frames;
  int channels;
} Pcm;

static void pcm_free(Pcm* p) {
  g_free(p->data);
  memset(p, 0, sizeof *p);
}

static void pcm_append(Pcm* p, const int16_t* data, int64_t frames) {
  if (frames <= 0) return;
  p->data = g_realloc(p->data, (gsize)(p->frames + frames) * (gsize)p->channels * 2);
  memcpy(p->data + p->frames * p->channels, data, (gsize)frames * (gsize)p->channels * 2);
  p->frames += frames;
}

/* A test signal with content up to the Nyquist frequency: two tones and a
 * little noise, different in every channel. */
static Pcm make_signal(int64_t frames, int channels, int rate, guint32 seed) {
  Pcm p = {g_new(int16_t, (gsize)(frames * channels)), frames, channels};
  guint32 x = seed * 2654435761u + 1;
  for (int64_t i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) {
      x = x * 1664525u + 1013904223u;
      const double t = (double)i / rate;
      const double v = 9000.0 * sin(2 * G_PI * (440.0 + 150.0 * c) * t) +
                       6000.0 * sin(2 * G_PI * (0.31 * rate) * t + c) +
                       (double)((int32_t)(x >> 16) - 32768) / 16.0;
      p.data[i * channels + c] = (int16_t)lrint(v);
    }
  }
  return p;
}

static int64_t aligned_frames(int64_t in_frames, int in_rate, int out_rate) {
  return (2 * in_frames * out_rate + in_rate) / (2 * (int64_t)in_rate);
}

/* The library's stream for `in`, aligned like the tool aligns a file: the
 * leading delay (rounded) removed, silence after the input, `target` frames.
 * The blocks are 480 frames (a multiple of every block multiple), unlike
 * anything the element uses. `adjust_at` input frames in, the ratio moves by
 * `ppb`. */
static Pcm library_stream(const Pcm* in, int in_rate, int out_rate, int quality, int64_t adjust_at,
                          int32_t ppb, int64_t target) {
  int32_t err = 0;
  ResamplerHandle h = ZIR_Resampler_CreateEx(in_rate, out_rate, in->channels, quality, &err);
  fail_unless(h != NULL, "CreateEx refused: %s", ZIR_Resampler_StrError(err));
  if (adjust_at == 0 && ppb != 0) {
    fail_unless(ZIR_Resampler_SetRatioAdjust(h, ppb) == 0);
  }
  ZirResamplerInfo info;
  memset(&info, 0, sizeof info);
  info.struct_size = sizeof info;
  fail_unless(ZIR_Resampler_GetInfo(h, &info) == 0);
  int64_t skip = llround((double)info.delay_num / info.delay_den);
  /* an integer-ratio decimator is fed whole output periods */
  const int gran =
      info.engine_id == ZIR_ENGINE_RATIO && info.down > 1 ? info.down : info.block_multiple;
  const int ch = in->channels;
  const int block = 480;
  int16_t* zeros = g_new0(int16_t, (gsize)(block * ch));
  const int32_t bound = ZIR_Resampler_GetMaxOutputNum(h, block);
  fail_unless(bound > 0);
  int16_t* out = g_new(int16_t, (gsize)((bound + 2) * ch));
  Pcm res = {NULL, 0, ch};
  int64_t pos = 0;
  while (res.frames < target) {
    int64_t n = block;
    const int16_t* src = zeros;
    if (pos < in->frames) {
      n = MIN(block, in->frames - pos);
      if (adjust_at > pos && adjust_at < pos + n) n = adjust_at - pos;
      src = in->data + pos * ch;
    }
    int16_t* padded = NULL;
    if (src != zeros && n % gran != 0) {
      /* the last frames, padded to a length the converter takes */
      const int64_t len = (n + gran - 1) / gran * gran;
      padded = g_new0(int16_t, (gsize)(len * ch));
      memcpy(padded, src, (gsize)(n * ch * 2));
      src = padded;
      pos += n;
      n = len;
    } else if (src != zeros) {
      pos += n;
    }
    const int32_t got = ZIR_Resampler_Process(h, src, (uint32_t)n, out);
    g_free(padded);
    fail_unless(got >= 0, "Process: %s", ZIR_Resampler_StrError(got));
    const int64_t drop = MIN(skip, (int64_t)got);
    skip -= drop;
    pcm_append(&res, out + drop * ch, MIN((int64_t)got - drop, target - res.frames));
    if (pos == adjust_at && ppb != 0) {
      fail_unless(ZIR_Resampler_SetRatioAdjust(h, ppb) == 0);
    }
  }
  g_free(out);
  g_free(zeros);
  ZIR_Resampler_Destroy(h);
  return res;
}

static Pcm library_aligned(const Pcm* in, int in_rate, int out_rate, int quality) {
  return library_stream(in, in_rate, out_rate, quality, 0, 0,
                        aligned_frames(in->frames, in_rate, out_rate));
}

/* A harness around the element at `quality` between the two rates; with a
 * bus (may be NULL) that sees the element's messages from the start. */
static GstHarness* make_harness_on_bus(int quality, int in_rate, int out_rate, int channels,
                                       GstBus* bus) {
  GstHarness* h = gst_harness_new("muloresample");
  if (bus != NULL) gst_element_set_bus(h->element, bus);
  g_object_set(h->element, "quality", quality, NULL);
  gchar* in_caps = g_strdup_printf(CAPS_FMT, in_rate, channels);
  gchar* out_caps = g_strdup_printf(CAPS_FMT, out_rate, channels);
  /* downstream first, as a capsfilter is there before data flows */
  gst_harness_set_sink_caps_str(h, out_caps);
  gst_harness_set_src_caps_str(h, in_caps);
  g_free(in_caps);
  g_free(out_caps);
  return h;
}

static GstHarness* make_harness(int quality, int in_rate, int out_rate, int channels) {
  return make_harness_on_bus(quality, in_rate, out_rate, channels, NULL);
}

/* Pushes `frames` frames from `first` in buffers whose lengths cycle through
 * `sizes`, stamped from `t0` on. Returns the frames pushed. */
static int64_t push_frames(GstHarness* h, const Pcm* in, int64_t first, int64_t frames, int rate,
                           GstClockTime t0, const int* sizes, int n_sizes, gboolean discont) {
  int64_t done = 0;
  for (int k = 0; done < frames; ++k) {
    const int64_t n = MIN((int64_t)sizes[k % n_sizes], frames - done);
    GstBuffer* buf = gst_buffer_new_memdup(in->data + (first + done) * in->channels,
                                           (gsize)(n * in->channels * 2));
    GST_BUFFER_PTS(buf) = t0 + gst_util_uint64_scale_int((guint64)done, GST_SECOND, rate);
    GST_BUFFER_DURATION(buf) =
        t0 + gst_util_uint64_scale_int((guint64)(done + n), GST_SECOND, rate) - GST_BUFFER_PTS(buf);
    if (k == 0 && discont) GST_BUFFER_FLAG_SET(buf, GST_BUFFER_FLAG_DISCONT);
    fail_unless_equals_int(gst_harness_push(h, buf), GST_FLOW_OK);
    done += n;
  }
  return done;
}

/* Every buffer the element has pushed so far, joined. */
static Pcm pull_all(GstHarness* h, int channels, GList** buffers) {
  Pcm out = {NULL, 0, channels};
  GstBuffer* buf;
  while ((buf = gst_harness_try_pull(h)) != NULL) {
    GstMapInfo map;
    fail_unless(gst_buffer_map(buf, &map, GST_MAP_READ));
    fail_unless(map.size % (gsize)(channels * 2) == 0);
    pcm_append(&out, (const int16_t*)map.data, (int64_t)(map.size / (gsize)(channels * 2)));
    gst_buffer_unmap(buf, &map);
    if (buffers != NULL) {
      *buffers = g_list_append(*buffers, buf);
    } else {
      gst_buffer_unref(buf);
    }
  }
  return out;
}

static void assert_same_pcm(const Pcm* got, const Pcm* want, const char* what) {
  fail_unless(got->channels == want->channels, "%s: channels %d against %d", what, got->channels,
              want->channels);
  fail_unless(got->frames == want->frames,
              "%s: %" G_GINT64_FORMAT " frames, the library %" G_GINT64_FORMAT, what, got->frames,
              want->frames);
  for (int64_t i = 0; i < got->frames * got->channels; ++i) {
    if (got->data[i] != want->data[i]) {
      fail("%s: frame %" G_GINT64_FORMAT " channel %d is %d, the library gives %d", what,
           i / got->channels, (int)(i % got->channels), got->data[i], want->data[i]);
    }
  }
}

static void push_eos(GstHarness* h) { fail_unless(gst_harness_push_event(h, gst_event_new_eos())); }

/* ---- the library's frames through the element ---- */

typedef struct {
  int quality;
  int in_rate;
  int out_rate;
  int channels;
  int64_t frames;
} StreamCase;

/* Every engine and block rule: integer ratio up and down (the stereo
 * decimator by 6 takes multiples of 6), built-in and external polyphase
 * tables (stereo: even blocks), linear interpolation, both anti-aliasing
 * levels, a frame count that leaves a remainder everywhere. */
static const StreamCase stream_cases[] = {
    {ZIR_QUALITY_DEFAULT, 44100, 48000, 2, 20011}, {ZIR_QUALITY_DEFAULT, 48000, 8000, 2, 20011},
    {ZIR_QUALITY_DEFAULT, 8000, 16000, 1, 7001},   {ZIR_QUALITY_DEFAULT, 8000, 11025, 2, 9001},
    {ZIR_QUALITY_DEFAULT, 48000, 44100, 2, 20011}, {ZIR_QUALITY_DEFAULT, 64000, 16000, 1, 12345},
    {ZIR_QUALITY_MEDIUM, 16000, 44100, 1, 9001},   {ZIR_QUALITY_MEDIUM, 192000, 11025, 2, 30011},
    {ZIR_QUALITY_HIGH, 44100, 48000, 2, 20011},    {ZIR_QUALITY_HIGH, 48000, 16000, 2, 20011},
    {ZIR_QUALITY_HIGH, 8000, 192000, 1, 3001},
};

/* Buffer lengths that are odd, below and above one call's 2048 frames. */
static const int odd_sizes[] = {1, 7, 333, 2049, 5000, 64, 4097, 3};

GST_START_TEST(test_stream_equals_library) {
  const StreamCase* c = &stream_cases[__i__];
  Pcm in = make_signal(c->frames, c->channels, c->in_rate, 7 + (guint32)__i__);
  Pcm want = library_aligned(&in, c->in_rate, c->out_rate, c->quality);
  fail_unless_equals_int64(want.frames, aligned_frames(c->frames, c->in_rate, c->out_rate));
  GstHarness* h = make_harness(c->quality, c->in_rate, c->out_rate, c->channels);
  push_frames(h, &in, 0, in.frames, c->in_rate, 0, odd_sizes, G_N_ELEMENTS(odd_sizes), TRUE);
  push_eos(h);
  Pcm got = pull_all(h, c->channels, NULL);
  gchar* what = g_strdup_printf("%d -> %d Hz, %d ch, quality %d", c->in_rate, c->out_rate,
                                c->channels, c->quality);
  assert_same_pcm(&got, &want, what);
  g_free(what);
  pcm_free(&got);
  pcm_free(&want);
  pcm_free(&in);
  gst_harness_teardown(h);
}
GST_END_TEST;

/* 1 to 8 channels at both anti-aliasing levels (a falling and a rising pair). */
GST_START_TEST(test_channels_equal_library) {
  const int channels = 1 + __i__ % 8;
  const int quality = __i__ < 8 ? ZIR_QUALITY_HIGH : ZIR_QUALITY_MEDIUM;
  const int in_rate = __i__ < 8 ? 96000 : 22050;
  const int out_rate = __i__ < 8 ? 44100 : 32000;
  Pcm in = make_signal(6001, channels, in_rate, 100 + (guint32)__i__);
  Pcm want = library_aligned(&in, in_rate, out_rate, quality);
  GstHarness* h = make_harness(quality, in_rate, out_rate, channels);
  push_frames(h, &in, 0, in.frames, in_rate, 0, odd_sizes, G_N_ELEMENTS(odd_sizes), TRUE);
  push_eos(h);
  Pcm got = pull_all(h, channels, NULL);
  gchar* what = g_strdup_printf("%d channels, quality %d", channels, quality);
  assert_same_pcm(&got, &want, what);
  g_free(what);
  pcm_free(&got);
  pcm_free(&want);
  pcm_free(&in);
  gst_harness_teardown(h);
}
GST_END_TEST;

/* Streams of a few frames: the aligned length can be 0 (nothing is pushed,
 * the end of stream still goes through) and the last frames are padded. */
GST_START_TEST(test_short_streams) {
  static const struct {
    int quality, in_rate, out_rate, channels;
  } cases[] = {{ZIR_QUALITY_DEFAULT, 48000, 8000, 2},
               {ZIR_QUALITY_DEFAULT, 16000, 24000, 2},
               {ZIR_QUALITY_HIGH, 8000, 192000, 1},
               {ZIR_QUALITY_MEDIUM, 192000, 8000, 3}};
  const int sizes[] = {1};
  for (guint k = 0; k < G_N_ELEMENTS(cases); ++k) {
    for (int64_t frames = 1; frames <= 13; ++frames) {
      const int in_rate = cases[k].in_rate, out_rate = cases[k].out_rate, ch = cases[k].channels;
      Pcm in = make_signal(frames, ch, in_rate, (guint32)frames);
      Pcm want = library_aligned(&in, in_rate, out_rate, cases[k].quality);
      GstHarness* h = make_harness(cases[k].quality, in_rate, out_rate, ch);
      push_frames(h, &in, 0, in.frames, in_rate, 0, sizes, 1, TRUE);
      push_eos(h);
      Pcm got = pull_all(h, ch, NULL);
      gchar* what =
          g_strdup_printf("%" G_GINT64_FORMAT " frames %d -> %d Hz", frames, in_rate, out_rate);
      assert_same_pcm(&got, &want, what);
      g_free(what);
      GstEvent* ev = gst_harness_try_pull_event(h);
      gboolean eos = FALSE;
      while (ev != NULL) {
        eos = eos || GST_EVENT_TYPE(ev) == GST_EVENT_EOS;
        gst_event_unref(ev);
        ev = gst_harness_try_pull_event(h);
      }
      fail_unless(eos, "no end of stream after %" G_GINT64_FORMAT " frames", frames);
      pcm_free(&got);
      pcm_free(&want);
      pcm_free(&in);
      gst_harness_teardown(h);
    }
  }
}
GST_END_TEST;

/* ---- timestamps ---- */

/* Output buffers join without a gap or overlap from the first input's time
 * on, whatever the input lengths; offsets count output frames; only the
 * first buffer is a discontinuity; the last one ends where the input's
 * aligned length ends. */
GST_START_TEST(test_timestamps_continuous) {
  static const struct {
    int quality, in_rate, out_rate, channels;
  } cases[] = {{ZIR_QUALITY_HIGH, 44100, 48000, 2},
               {ZIR_QUALITY_DEFAULT, 48000, 8000, 2},
               {ZIR_QUALITY_MEDIUM, 11025, 8000, 1}};
  const int sizes[] = {1, 441, 13, 2047, 2048, 2049, 999, 6};
  for (guint k = 0; k < G_N_ELEMENTS(cases); ++k) {
    const int in_rate = cases[k].in_rate, out_rate = cases[k].out_rate, ch = cases[k].channels;
    const GstClockTime t0 = 3 * GST_SECOND + 17;
    Pcm in = make_signal(15013, ch, in_rate, 3);
    GstHarness* h = make_harness(cases[k].quality, in_rate, out_rate, ch);
    push_frames(h, &in, 0, in.frames, in_rate, t0, sizes, G_N_ELEMENTS(sizes), TRUE);
    push_eos(h);
    GList* bufs = NULL;
    Pcm got = pull_all(h, ch, &bufs);
    fail_unless(bufs != NULL);
    guint64 offset = 0;
    GstClockTime next = t0;
    for (GList* l = bufs; l != NULL; l = l->next) {
      GstBuffer* b = l->data;
      const guint64 n = gst_buffer_get_size(b) / (gsize)(ch * 2);
      fail_unless(n > 0, "an empty buffer was pushed");
      fail_unless_equals_uint64(GST_BUFFER_PTS(b), next);
      fail_unless_equals_uint64(GST_BUFFER_PTS(b),
                                t0 + gst_util_uint64_scale_int(offset, GST_SECOND, out_rate));
      fail_unless_equals_uint64(GST_BUFFER_OFFSET(b), offset);
      fail_unless_equals_uint64(GST_BUFFER_OFFSET_END(b), offset + n);
      fail_unless(GST_BUFFER_IS_DISCONT(b) == (l == bufs),
                  "DISCONT on buffer at %" G_GUINT64_FORMAT, offset);
      next = GST_BUFFER_PTS(b) + GST_BUFFER_DURATION(b);
      offset += n;
    }
    fail_unless_equals_uint64(offset, (guint64)aligned_frames(in.frames, in_rate, out_rate));
    fail_unless_equals_uint64(next, t0 + gst_util_uint64_scale_int(offset, GST_SECOND, out_rate));
    g_list_free_full(bufs, (GDestroyNotify)gst_buffer_unref);
    pcm_free(&got);
    pcm_free(&in);
    gst_harness_teardown(h);
  }
}
GST_END_TEST;

/* ---- flush, discontinuity, renegotiation ---- */

static void flush(GstHarness* h) {
  fail_unless(gst_harness_push_event(h, gst_event_new_flush_start()));
  fail_unless(gst_harness_push_event(h, gst_event_new_flush_stop(TRUE)));
  GstSegment seg;
  gst_segment_init(&seg, GST_FORMAT_TIME);
  fail_unless(gst_harness_push_event(h, gst_event_new_segment(&seg)));
}

/* After a flush (what a flushing seek sends) the element gives a fresh
 * converter's stream for the new input, from the new input's time; the
 * unfinished stream before it leaves nothing behind. Both default stereo
 * block rules and a high-quality pair. */
GST_START_TEST(test_flush_equals_fresh) {
  static const struct {
    int quality, in_rate, out_rate;
  } cases[] = {{ZIR_QUALITY_HIGH, 44100, 48000},
               {ZIR_QUALITY_DEFAULT, 48000, 8000},
               {ZIR_QUALITY_DEFAULT, 16000, 24000}};
  const int sizes[] = {1001, 17};
  for (guint k = 0; k < G_N_ELEMENTS(cases); ++k) {
    const int in_rate = cases[k].in_rate, out_rate = cases[k].out_rate;
    Pcm a = make_signal(7777, 2, in_rate, 1);
    Pcm b = make_signal(5555, 2, in_rate, 2);
    Pcm want = library_aligned(&b, in_rate, out_rate, cases[k].quality);
    GstHarness* h = make_harness(cases[k].quality, in_rate, out_rate, 2);
    push_frames(h, &a, 0, a.frames, in_rate, 0, sizes, 2, TRUE);
    Pcm before = pull_all(h, 2, NULL);
    pcm_free(&before);
    flush(h);
    const GstClockTime t1 = 10 * GST_SECOND;
    push_frames(h, &b, 0, b.frames, in_rate, t1, sizes, 2, TRUE);
    push_eos(h);
    GList* bufs = NULL;
    Pcm got = pull_all(h, 2, &bufs);
    assert_same_pcm(&got, &want, "after the flush");
    fail_unless(bufs != NULL);
    fail_unless_equals_uint64(GST_BUFFER_PTS(GST_BUFFER(bufs->data)), t1);
    fail_unless_equals_uint64(GST_BUFFER_OFFSET(GST_BUFFER(bufs->data)), 0);
    fail_unless(GST_BUFFER_IS_DISCONT(GST_BUFFER(bufs->data)));
    g_list_free_full(bufs, (GDestroyNotify)gst_buffer_unref);
    pcm_free(&got);
    pcm_free(&want);
    pcm_free(&a);
    pcm_free(&b);
    gst_harness_teardown(h);
  }
}
GST_END_TEST;

/* A flushing seek in a real pipeline: audiotestsrc feeds a tee, one branch
 * through the element, one straight to a sink. From the seek on, the
 * element's output is a fresh converter's aligned stream of exactly what the
 * other branch received, starting at the seek position. */
typedef struct {
  Pcm pcm;
  GstClockTime first_pts;
} Collected;

static GstPadProbeReturn collect_probe(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
  (void)pad;
  Collected* c = data;
  if (info->type & GST_PAD_PROBE_TYPE_BUFFER) {
    GstBuffer* buf = GST_PAD_PROBE_INFO_BUFFER(info);
    if (c->pcm.frames == 0) c->first_pts = GST_BUFFER_PTS(buf);
    GstMapInfo map;
    if (gst_buffer_map(buf, &map, GST_MAP_READ)) {
      pcm_append(&c->pcm, (const int16_t*)map.data,
                 (int64_t)(map.size / (gsize)(c->pcm.channels * 2)));
      gst_buffer_unmap(buf, &map);
    }
  } else if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_FLUSH_STOP) {
    /* what came before the seek does not count */
    g_free(c->pcm.data);
    c->pcm.data = NULL;
    c->pcm.frames = 0;
    c->first_pts = GST_CLOCK_TIME_NONE;
  }
  return GST_PAD_PROBE_OK;
}

static void probe_sink(GstElement* pipeline, const char* name, Collected* c) {
  GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), name);
  fail_unless(sink != NULL);
  GstPad* pad = gst_element_get_static_pad(sink, "sink");
  gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_FLUSH, collect_probe,
                    c, NULL);
  gst_object_unref(pad);
  gst_object_unref(sink);
}

static void wait_for(GstElement* pipeline, GstMessageType type) {
  GstBus* bus = gst_element_get_bus(pipeline);
  GstMessage* msg = gst_bus_timed_pop_filtered(bus, 30 * GST_SECOND, type | GST_MESSAGE_ERROR);
  fail_unless(msg != NULL, "timed out");
  fail_unless(GST_MESSAGE_TYPE(msg) == type, "pipeline error: %" GST_PTR_FORMAT, msg);
  gst_message_unref(msg);
  gst_object_unref(bus);
}

GST_START_TEST(test_seek_equals_fresh) {
  static const struct {
    const char* quality;
    int quality_id, in_rate, out_rate, channels;
  } cases[] = {{"high", ZIR_QUALITY_HIGH, 44100, 48000, 2},
               {"default", ZIR_QUALITY_DEFAULT, 48000, 8000, 2}};
  for (guint k = 0; k < G_N_ELEMENTS(cases); ++k) {
    gchar* desc = g_strdup_printf(
        "audiotestsrc wave=square freq=997 volume=0.6 samplesperbuffer=1001 ! " CAPS_FMT
        " ! tee name=t ! queue ! muloresample quality=%s ! audio/x-raw,rate=%d ! fakesink "
        "name=conv sync=false t. ! queue ! fakesink name=raw sync=false",
        cases[k].in_rate, cases[k].channels, cases[k].quality, cases[k].out_rate);
    GError* err = NULL;
    GstElement* pipeline = gst_parse_launch(desc, &err);
    g_free(desc);
    fail_unless(pipeline != NULL && err == NULL, "%s", err ? err->message : "");
    Collected conv = {{NULL, 0, cases[k].channels}, GST_CLOCK_TIME_NONE};
    Collected raw = {{NULL, 0, cases[k].channels}, GST_CLOCK_TIME_NONE};
    probe_sink(pipeline, "conv", &conv);
    probe_sink(pipeline, "raw", &raw);
    gst_element_set_state(pipeline, GST_STATE_PAUSED);
    wait_for(pipeline, GST_MESSAGE_ASYNC_DONE);
    const GstClockTime start = GST_SECOND + 7 * GST_MSECOND, stop = 2 * GST_SECOND;
    fail_unless(gst_element_seek(pipeline, 1.0, GST_FORMAT_TIME,
                                 GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE, GST_SEEK_TYPE_SET,
                                 start, GST_SEEK_TYPE_SET, stop));
    wait_for(pipeline, GST_MESSAGE_ASYNC_DONE);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    wait_for(pipeline, GST_MESSAGE_EOS);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    fail_unless(raw.pcm.frames > cases[k].in_rate / 2, "%" G_GINT64_FORMAT " frames after the seek",
                raw.pcm.frames);
    fail_unless_equals_uint64(conv.first_pts, raw.first_pts);
    Pcm want = library_aligned(&raw.pcm, cases[k].in_rate, cases[k].out_rate, cases[k].quality_id);
    assert_same_pcm(&conv.pcm, &want, "after the seek");
    pcm_free(&want);
    pcm_free(&conv.pcm);
    pcm_free(&raw.pcm);
    gst_object_unref(pipeline);
  }
}
GST_END_TEST;

/* A discontinuity ends the stream before it like an end of stream (its
 * whole aligned length comes out) and starts a fresh converter. */
GST_START_TEST(test_discont_drains_and_restarts) {
  const int in_rate = 22050, out_rate = 48000;
  const int sizes[] = {2205, 3};
  Pcm a = make_signal(4999, 2, in_rate, 4);
  Pcm b = make_signal(3001, 2, in_rate, 5);
  Pcm want_a = library_aligned(&a, in_rate, out_rate, ZIR_QUALITY_DEFAULT);
  Pcm want_b = library_aligned(&b, in_rate, out_rate, ZIR_QUALITY_DEFAULT);
  GstHarness* h = make_harness(ZIR_QUALITY_DEFAULT, in_rate, out_rate, 2);
  push_frames(h, &a, 0, a.frames, in_rate, 0, sizes, 2, TRUE);
  push_frames(h, &b, 0, b.frames, in_rate, 5 * GST_SECOND, sizes, 2, TRUE);
  push_eos(h);
  Pcm got = pull_all(h, 2, NULL);
  pcm_append(&want_a, want_b.data, want_b.frames);
  assert_same_pcm(&got, &want_a, "two streams around a discontinuity");
  pcm_free(&got);
  pcm_free(&want_a);
  pcm_free(&want_b);
  pcm_free(&a);
  pcm_free(&b);
  gst_harness_teardown(h);
}
GST_END_TEST;

static GstCaps* caps_of(int rate, int channels) {
  gchar* s = g_strdup_printf(CAPS_FMT, rate, channels);
  GstCaps* caps = gst_caps_from_string(s);
  g_free(s);
  return caps;
}

/* What arrives downstream, as runs of frames under one caps. */
typedef struct {
  int n;
  int rate[8];
  int channels[8];
  int64_t frames[8];
} CapsRuns;

static GstPadProbeReturn caps_runs_probe(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
  (void)pad;
  CapsRuns* r = data;
  if (info->type & GST_PAD_PROBE_TYPE_BUFFER) {
    fail_unless(r->n > 0, "a buffer before any caps");
    r->frames[r->n - 1] += (int64_t)(gst_buffer_get_size(GST_PAD_PROBE_INFO_BUFFER(info)) /
                                     (gsize)(r->channels[r->n - 1] * 2));
  } else if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_CAPS) {
    GstCaps* caps;
    gst_event_parse_caps(GST_PAD_PROBE_INFO_EVENT(info), &caps);
    const GstStructure* st = gst_caps_get_structure(caps, 0);
    fail_unless(r->n < 8);
    fail_unless(gst_structure_get_int(st, "rate", &r->rate[r->n]));
    fail_unless(gst_structure_get_int(st, "channels", &r->channels[r->n]));
    r->frames[r->n] = 0;
    r->n++;
  }
  return GST_PAD_PROBE_OK;
}

/* New caps in the middle of a stream: upstream changes rate and channel
 * count, then downstream asks for another output rate. Each part is the
 * library's aligned stream of its own format; the buffers of each part carry
 * its caps. */
GST_START_TEST(test_renegotiation) {
  const int sizes[] = {1024, 77};
  Pcm a = make_signal(6000, 2, 44100, 8);
  Pcm b = make_signal(5000, 1, 32000, 9);
  Pcm c = make_signal(4000, 1, 32000, 10);
  Pcm want_a = library_aligned(&a, 44100, 48000, ZIR_QUALITY_HIGH);
  Pcm want_b = library_aligned(&b, 32000, 48000, ZIR_QUALITY_HIGH);
  Pcm want_c = library_aligned(&c, 32000, 16000, ZIR_QUALITY_HIGH);
  GstHarness* h = gst_harness_new("muloresample");
  CapsRuns runs = {0};
  gst_pad_add_probe(h->sinkpad, GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM,
                    caps_runs_probe, &runs, NULL);
  gst_harness_set_sink_caps_str(h, "audio/x-raw,rate=48000");
  gst_harness_set_src_caps(h, caps_of(44100, 2));
  push_frames(h, &a, 0, a.frames, 44100, 0, sizes, 2, TRUE);
  gst_harness_set_src_caps(h, caps_of(32000, 1));
  Pcm got_a = pull_all(h, 2, NULL);
  assert_same_pcm(&got_a, &want_a, "before the new input caps");
  push_frames(h, &b, 0, b.frames, 32000, GST_SECOND, sizes, 2, TRUE);
  gst_harness_set_sink_caps_str(h, "audio/x-raw,rate=16000");
  push_frames(h, &c, 0, c.frames, 32000, 2 * GST_SECOND, sizes, 2, TRUE);
  push_eos(h);
  Pcm got_bc = pull_all(h, 1, NULL);
  pcm_append(&want_b, want_c.data, want_c.frames);
  assert_same_pcm(&got_bc, &want_b, "after the new input caps, then new output caps");
  GstCaps* now = gst_pad_get_current_caps(h->sinkpad);
  GstCaps* expect = caps_of(16000, 1);
  fail_unless(gst_caps_is_equal(now, expect), "output caps %" GST_PTR_FORMAT, now);
  gst_caps_unref(now);
  gst_caps_unref(expect);
  /* each stream's tail went out under its own caps */
  fail_unless_equals_int(runs.n, 3);
  const int64_t run_frames[3] = {want_a.frames, want_b.frames - want_c.frames, want_c.frames};
  const int run_rate[3] = {48000, 48000, 16000}, run_channels[3] = {2, 1, 1};
  for (int k = 0; k < 3; ++k) {
    fail_unless(runs.rate[k] == run_rate[k] && runs.channels[k] == run_channels[k],
                "caps %d: %d Hz, %d channels", k, runs.rate[k], runs.channels[k]);
    fail_unless_equals_int64(runs.frames[k], run_frames[k]);
  }
  pcm_free(&got_a);
  pcm_free(&got_bc);
  pcm_free(&want_a);
  pcm_free(&want_b);
  pcm_free(&want_c);
  pcm_free(&a);
  pcm_free(&b);
  pcm_free(&c);
  gst_harness_teardown(h);
}
GST_END_TEST;

/* ---- latency ---- */

/* The latency query answers upstream's latency plus the converter's delay
 * and the input frames short of a whole block multiple; 0 when passing
 * through. The engine and delay properties are the library's. */
GST_START_TEST(test_latency_and_properties) {
  static const struct {
    int quality, in_rate, out_rate, channels;
  } cases[] = {{ZIR_QUALITY_HIGH, 44100, 48000, 2},
               {ZIR_QUALITY_MEDIUM, 48000, 16000, 1},
               {ZIR_QUALITY_DEFAULT, 48000, 8000, 2},
               {ZIR_QUALITY_DEFAULT, 16000, 24000, 2},
               {ZIR_QUALITY_HIGH, 48000, 48000, 2}};
  const GstClockTime upstream = 10 * GST_MSECOND;
  for (guint k = 0; k < G_N_ELEMENTS(cases); ++k) {
    const int in_rate = cases[k].in_rate, out_rate = cases[k].out_rate;
    ResamplerHandle ref =
        ZIR_Resampler_CreateEx(in_rate, out_rate, cases[k].channels, cases[k].quality, NULL);
    fail_unless(ref != NULL);
    ZirResamplerInfo info;
    memset(&info, 0, sizeof info);
    info.struct_size = sizeof info;
    fail_unless(ZIR_Resampler_GetInfo(ref, &info) == 0);
    ZIR_Resampler_Destroy(ref);
    const int granularity =
        (info.engine_id == ZIR_ENGINE_RATIO && info.down > 1) ? info.down : info.block_multiple;
    const double delay = (double)info.adj_delay_num / (double)info.adj_delay_den;
    GstClockTime ours =
        (GstClockTime)ceil((delay / out_rate + (double)(granularity - 1) / in_rate) * GST_SECOND);
    if (in_rate == out_rate) ours = 0;

    GstHarness* h = make_harness(cases[k].quality, in_rate, out_rate, cases[k].channels);
    gst_harness_set_upstream_latency(h, upstream);
    Pcm in = make_signal(960, cases[k].channels, in_rate, 11);
    const int sizes[] = {960};
    push_frames(h, &in, 0, in.frames, in_rate, 0, sizes, 1, TRUE);
    GstQuery* q = gst_query_new_latency();
    fail_unless(gst_pad_peer_query(h->sinkpad, q));
    gboolean live;
    GstClockTime min, max;
    gst_query_parse_latency(q, &live, &min, &max);
    fail_unless_equals_uint64(min, upstream + ours);
    gst_query_unref(q);
    fail_unless(ours == 0 || ours >= (GstClockTime)(delay / out_rate * GST_SECOND));

    gchar* engine = NULL;
    gdouble prop_delay = -1;
    g_object_get(h->element, "engine", &engine, "delay", &prop_delay, NULL);
    fail_unless(engine != NULL && strcmp(engine, info.engine) == 0, "engine '%s', library '%s'",
                engine, info.engine);
    fail_unless(prop_delay == delay, "delay %f, library %f", prop_delay, delay);
    g_free(engine);
    pcm_free(&in);
    gst_harness_teardown(h);
  }
}
GST_END_TEST;

/* ---- refusals ---- */

typedef struct {
  int quality;
  int in_rate;
  int out_rate;
  int channels;
  int32_t code;
} RefusalCase;

/* Every reason the library gives inside the element's caps: a rate the
 * default routes do not take (as input, as output, at equal rates too),
 * more than two channels on them, and ratios with too many phases at both
 * anti-aliasing levels. */
static const RefusalCase refusal_cases[] = {
    {ZIR_QUALITY_DEFAULT, 44100, 96000, 2, RES_ERR_UNSUPPORTED_RATE},
    {ZIR_QUALITY_DEFAULT, 88200, 44100, 1, RES_ERR_UNSUPPORTED_RATE},
    {ZIR_QUALITY_DEFAULT, 48000, 64000, 1, RES_ERR_UNSUPPORTED_RATE},
    {ZIR_QUALITY_DEFAULT, 96000, 96000, 2, RES_ERR_UNSUPPORTED_RATE},
    {ZIR_QUALITY_DEFAULT, 44100, 48000, 3, RES_ERR_INVALID_CHANNELS},
    {ZIR_QUALITY_DEFAULT, 48000, 48000, 8, RES_ERR_INVALID_CHANNELS},
    {ZIR_QUALITY_HIGH, 44100, 47999, 2, RES_ERR_UNSUPPORTED_RATIO},
    {ZIR_QUALITY_MEDIUM, 8001, 8000, 1, RES_ERR_UNSUPPORTED_RATIO},
};

/* Negotiation fails with an element error that names the library's reason;
 * nothing is pushed. */
GST_START_TEST(test_refusal) {
  const RefusalCase* c = &refusal_cases[__i__];
  int32_t err = 0;
  ResamplerHandle probe =
      ZIR_Resampler_CreateEx(c->in_rate, c->out_rate, c->channels, c->quality, &err);
  fail_unless(probe == NULL && err == c->code, "the library's answer changed: %s",
              ZIR_Resampler_StrError(err));
  GstBus* bus = gst_bus_new();
  GstHarness* h = make_harness_on_bus(c->quality, c->in_rate, c->out_rate, c->channels, bus);
  Pcm in = make_signal(100, c->channels, c->in_rate, 1);
  GstBuffer* buf = gst_buffer_new_memdup(in.data, (gsize)(in.frames * c->channels * 2));
  fail_unless_equals_int(gst_harness_push(h, buf), GST_FLOW_NOT_NEGOTIATED);
  GstMessage* msg = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
  fail_unless(msg != NULL, "no element error");
  GError* gerr = NULL;
  gchar* debug = NULL;
  gst_message_parse_error(msg, &gerr, &debug);
  fail_unless(gerr->domain == GST_CORE_ERROR && gerr->code == GST_CORE_ERROR_NEGOTIATION);
  fail_unless(strstr(gerr->message, ZIR_Resampler_StrError(c->code)) != NULL,
              "'%s' does not name '%s'", gerr->message, ZIR_Resampler_StrError(c->code));
  gchar* rates = g_strdup_printf("%d Hz to %d Hz", c->in_rate, c->out_rate);
  fail_unless(strstr(gerr->message, rates) != NULL, "'%s' does not name the rates", gerr->message);
  g_free(rates);
  g_error_free(gerr);
  g_free(debug);
  gst_message_unref(msg);
  fail_unless_equals_int(gst_harness_buffers_received(h), 0);
  /* negotiation retries the same format: still one error */
  fail_unless_equals_int(gst_harness_push(h, gst_buffer_new_memdup(in.data, 4)),
                         GST_FLOW_NOT_NEGOTIATED);
  msg = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
  fail_unless(msg == NULL, "a second error: %" GST_PTR_FORMAT, msg);
  gst_element_set_bus(h->element, NULL);
  gst_object_unref(bus);
  pcm_free(&in);
  gst_harness_teardown(h);
}
GST_END_TEST;

/* ---- passthrough and the ratio adjustment ---- */

/* Equal rates hand the input buffer on untouched. */
GST_START_TEST(test_equal_rates_pass_through) {
  static const int qualities[] = {ZIR_QUALITY_DEFAULT, ZIR_QUALITY_MEDIUM, ZIR_QUALITY_HIGH};
  for (guint k = 0; k < G_N_ELEMENTS(qualities); ++k) {
    GstHarness* h = make_harness(qualities[k], 48000, 48000, 2);
    Pcm in = make_signal(480, 2, 48000, 1);
    GstBuffer* buf = gst_buffer_new_memdup(in.data, (gsize)(in.frames * 4));
    GST_BUFFER_PTS(buf) = 0;
    gst_buffer_ref(buf);
    fail_unless_equals_int(gst_harness_push(h, buf), GST_FLOW_OK);
    GstBuffer* out = gst_harness_pull(h);
    fail_unless(out == buf, "equal rates made a new buffer");
    fail_unless(gst_base_transform_is_passthrough(GST_BASE_TRANSFORM(h->element)));
    gst_buffer_unref(out);
    gst_buffer_unref(buf);
    pcm_free(&in);
    gst_harness_teardown(h);
  }
}
GST_END_TEST;

/* adjust-ppm set while playing moves the ratio from the next buffer on:
 * the output is the library's stream with the same adjustment at the same
 * input frame, and its length follows the ratio of each part. */
GST_START_TEST(test_adjust_while_playing) {
  static const struct {
    int quality, in_rate, out_rate, channels;
    double ppm;
  } cases[] = {{ZIR_QUALITY_HIGH, 44100, 48000, 2, 800.0},
               {ZIR_QUALITY_MEDIUM, 48000, 16000, 1, -2500.5}};
  const int sizes[] = {1000, 511};
  for (guint k = 0; k < G_N_ELEMENTS(cases); ++k) {
    const int in_rate = cases[k].in_rate, out_rate = cases[k].out_rate, ch = cases[k].channels;
    const int32_t ppb = (int32_t)llround(cases[k].ppm * 1000);
    const int64_t first = 6000, second = 9000;
    Pcm in = make_signal(first + second, ch, in_rate, 21);
    const int64_t target = llround((double)first * out_rate / in_rate +
                                   (double)second * out_rate / in_rate * (1.0 + ppb * 1e-9));
    Pcm want = library_stream(&in, in_rate, out_rate, cases[k].quality, first, ppb, target);
    GstHarness* h = make_harness(cases[k].quality, in_rate, out_rate, ch);
    push_frames(h, &in, 0, first, in_rate, 0, sizes, 2, TRUE);
    g_object_set(h->element, "adjust-ppm", cases[k].ppm, NULL);
    push_frames(h, &in, first, second, in_rate, GST_SECOND, sizes, 2, FALSE);
    push_eos(h);
    Pcm got = pull_all(h, ch, NULL);
    assert_same_pcm(&got, &want, "adjusted while playing");
    gdouble ppm = 0;
    g_object_get(h->element, "adjust-ppm", &ppm, NULL);
    fail_unless(ppm == ppb / 1000.0);
    pcm_free(&got);
    pcm_free(&want);
    pcm_free(&in);
    gst_harness_teardown(h);
  }
}
GST_END_TEST;

/* At equal rates a non-zero adjustment ends the passthrough: from there the
 * converter runs at the moved ratio (its own stream from that buffer on). */
GST_START_TEST(test_adjust_leaves_passthrough) {
  const int rate = 48000, ch = 2, ppm = 1000;
  const int sizes[] = {960};
  Pcm in = make_signal(48000, ch, rate, 31);
  GstHarness* h = make_harness(ZIR_QUALITY_HIGH, rate, rate, ch);
  push_frames(h, &in, 0, 960, rate, 0, sizes, 1, TRUE);
  fail_unless(gst_base_transform_is_passthrough(GST_BASE_TRANSFORM(h->element)));
  Pcm head = pull_all(h, ch, NULL);
  fail_unless_equals_int64(head.frames, 960);
  g_object_set(h->element, "adjust-ppm", (gdouble)ppm, NULL);
  const int64_t rest = in.frames - 960;
  push_frames(h, &in, 960, rest, rate, 20 * GST_MSECOND, sizes, 1, FALSE);
  fail_if(gst_base_transform_is_passthrough(GST_BASE_TRANSFORM(h->element)));
  push_eos(h);
  Pcm got = pull_all(h, ch, NULL);
  Pcm tail = {NULL, 0, ch};
  pcm_append(&tail, in.data + 960 * ch, rest);
  const int64_t target = llround((double)rest * (1.0 + ppm * 1e-6));
  Pcm want = library_stream(&tail, rate, rate, ZIR_QUALITY_HIGH, 0, ppm * 1000, target);
  assert_same_pcm(&got, &want, "after the adjustment at equal rates");
  fail_unless(got.frames > rest, "the moved ratio gives more frames");
  pcm_free(&got);
  pcm_free(&want);
  pcm_free(&tail);
  pcm_free(&head);
  pcm_free(&in);
  gst_harness_teardown(h);
}
GST_END_TEST;

/* The default routes cannot move their ratio: a warning says so and the
 * stream stays the nominal one. */
GST_START_TEST(test_adjust_default_warns) {
  const int sizes[] = {441};
  Pcm in = make_signal(4410, 2, 44100, 41);
  Pcm want = library_aligned(&in, 44100, 48000, ZIR_QUALITY_DEFAULT);
  GstBus* bus = gst_bus_new();
  GstHarness* h = make_harness_on_bus(ZIR_QUALITY_DEFAULT, 44100, 48000, 2, bus);
  g_object_set(h->element, "adjust-ppm", 100.0, NULL);
  push_frames(h, &in, 0, in.frames, 44100, 0, sizes, 1, TRUE);
  push_eos(h);
  Pcm got = pull_all(h, 2, NULL);
  assert_same_pcm(&got, &want, "default level with adjust-ppm");
  GstMessage* msg = gst_bus_pop_filtered(bus, GST_MESSAGE_WARNING);
  fail_unless(msg != NULL, "no warning");
  GError* gerr = NULL;
  gst_message_parse_warning(msg, &gerr, NULL);
  fail_unless(strstr(gerr->message, ZIR_Resampler_StrError(RES_ERR_NOT_ADJUSTABLE)) != NULL, "'%s'",
              gerr->message);
  g_error_free(gerr);
  gst_message_unref(msg);
  gst_element_set_bus(h->element, NULL);
  gst_object_unref(bus);
  pcm_free(&got);
  pcm_free(&want);
  pcm_free(&in);
  gst_harness_teardown(h);
}
GST_END_TEST;

static Suite* mulo_resample_suite(void) {
  Suite* s = suite_create("muloresample");
  TCase* tc = tcase_create("stream");
  tcase_set_timeout(tc, 120);
  tcase_add_loop_test(tc, test_stream_equals_library, 0, G_N_ELEMENTS(stream_cases));
  tcase_add_loop_test(tc, test_channels_equal_library, 0, 16);
  tcase_add_test(tc, test_short_streams);
  tcase_add_test(tc, test_timestamps_continuous);
  tcase_add_test(tc, test_flush_equals_fresh);
  tcase_add_test(tc, test_seek_equals_fresh);
  tcase_add_test(tc, test_discont_drains_and_restarts);
  tcase_add_test(tc, test_renegotiation);
  tcase_add_test(tc, test_latency_and_properties);
  tcase_add_loop_test(tc, test_refusal, 0, G_N_ELEMENTS(refusal_cases));
  tcase_add_test(tc, test_equal_rates_pass_through);
  tcase_add_test(tc, test_adjust_while_playing);
  tcase_add_test(tc, test_adjust_leaves_passthrough);
  tcase_add_test(tc, test_adjust_default_warns);
  suite_add_tcase(s, tc);
  return s;
}

GST_CHECK_MAIN(mulo_resample);
