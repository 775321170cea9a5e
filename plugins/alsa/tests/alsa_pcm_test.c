// SPDX-License-Identifier: MIT
/*
 * The module driven through alsa-lib's own API: a `type rate` PCM over a
 * `file` PCM over `null`, opened from a configuration held in memory.
 *
 *  - the protocol handshake: each version alsa-lib has used gets a table of
 *    its own layout, nothing past it is written;
 *  - playback written in odd-sized pieces, drained, prepared again (the
 *    converter resets) and written again, then closed and reopened: the
 *    device side holds exactly the frames the periods give, and each stream
 *    is the library's stream after the reported queue delay;
 *  - periods that are not in the rate ratio: the count stays exact and the
 *    output is the library's stream with only the single-frame slips the
 *    converter reports (or, at the quality levels, the stream of the pair in
 *    the period ratio, without slips);
 *  - the converter given as a compound ({ name ... }) reaches _open_conf;
 *  - a channel count the chosen quality does not take, or an unknown field
 *    of the compound, is refused with one line on alsa-lib's error path;
 *  - the library's lines leave on alsa-lib's error path while a PCM of the
 *    module is open, and reach the host's own handler again after the last
 *    one closes.
 *
 * Usage: alsa_pcm_test MODULE_PATH (alsa-lib must find the module through
 * ALSA_PLUGIN_DIR).
 */
#include <alsa/asoundlib.h>
#include <alsa/pcm_rate.h>
#include <dlfcn.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "library_stream.h"

static int failures = 0;
static char tmpdir[256];

#define CHECK(cond, ...)                                   \
  do {                                                     \
    if (!(cond)) {                                         \
      fprintf(stderr, "FAIL %s:%d: ", __FILE__, __LINE__); \
      fprintf(stderr, __VA_ARGS__);                        \
      fprintf(stderr, "\n");                               \
      ++failures;                                          \
    }                                                      \
  } while (0)

/* ---- alsa-lib's error lines, captured ---- */
static char last_error[2048]; /* every line since it was cleared, one per line */
static void capture_error(const char* file, int line, const char* func, int err, const char* fmt,
                          ...) {
  (void)file;
  (void)line;
  (void)func;
  (void)err;
  const size_t used = strlen(last_error);
  if (used + 2 >= sizeof(last_error)) {
    return;
  }
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(last_error + used, sizeof(last_error) - used - 1, fmt, ap);
  va_end(ap);
  strcat(last_error, "\n");
}

static int16_t* read_file(const char* path, size_t* samples) {
  FILE* f = fopen(path, "rb");
  if (f == NULL) {
    *samples = 0;
    return NULL;
  }
  fseek(f, 0, SEEK_END);
  const long size = ftell(f);
  fseek(f, 0, SEEK_SET);
  int16_t* y = (int16_t*)malloc((size_t)size + 2);
  *samples = fread(y, 1, (size_t)size, f) / 2;
  fclose(f);
  return y;
}

/* ---- the PCM under test ---- */
typedef struct stream_setup {
  const char* converter;
  int in_rate;
  int channels;
  unsigned long period;       /* client period asked for */
  const char* converter_conf; /* the converter as a compound ({ name ... }), or NULL */
} stream_setup;

typedef struct opened {
  snd_pcm_t* pcm;
  snd_config_t* conf;
  snd_pcm_uframes_t period;       /* client period granted */
  snd_pcm_uframes_t slave_period; /* device period */
} opened;

static int open_pcm(opened* o, const stream_setup* s, const char* out_path) {
  char text[1024];
  char converter[160];
  if (s->converter_conf != NULL) {
    snprintf(converter, sizeof(converter), "%s", s->converter_conf);
  } else {
    snprintf(converter, sizeof(converter), "\"%s\"", s->converter);
  }
  snprintf(text, sizeof(text),
           "pcm.t { type rate converter %s slave { rate 48000 pcm { type file file \"%s\" "
           "format raw slave.pcm { type null } } } }",
           converter, out_path);
  snd_input_t* input = NULL;
  memset(o, 0, sizeof(*o));
  if (snd_config_top(&o->conf) < 0 ||
      snd_input_buffer_open(&input, text, (ssize_t)strlen(text)) < 0) {
    return -1;
  }
  int err = snd_config_load(o->conf, input);
  snd_input_close(input);
  if (err < 0) {
    return err;
  }
  err = snd_pcm_open_lconf(&o->pcm, "t", SND_PCM_STREAM_PLAYBACK, 0, o->conf);
  if (err < 0) {
    return err;
  }
  snd_pcm_hw_params_t* hw;
  snd_pcm_hw_params_alloca(&hw);
  snd_pcm_hw_params_any(o->pcm, hw);
  snd_pcm_uframes_t period = s->period;
  snd_pcm_uframes_t buffer = 4 * s->period;
  if ((err = snd_pcm_hw_params_set_access(o->pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0 ||
      (err = snd_pcm_hw_params_set_format(o->pcm, hw, SND_PCM_FORMAT_S16)) < 0 ||
      (err = snd_pcm_hw_params_set_channels(o->pcm, hw, (unsigned)s->channels)) < 0 ||
      (err = snd_pcm_hw_params_set_rate(o->pcm, hw, (unsigned)s->in_rate, 0)) < 0 ||
      (err = snd_pcm_hw_params_set_period_size_near(o->pcm, hw, &period, NULL)) < 0 ||
      (err = snd_pcm_hw_params_set_buffer_size_near(o->pcm, hw, &buffer)) < 0 ||
      (err = snd_pcm_hw_params(o->pcm, hw)) < 0) {
    return err;
  }
  snd_pcm_hw_params_get_period_size(hw, &o->period, NULL);
  return 0;
}

static void close_pcm(opened* o) {
  if (o->pcm != NULL) {
    snd_pcm_close(o->pcm);
  }
  if (o->conf != NULL) {
    snd_config_delete(o->conf);
  }
  memset(o, 0, sizeof(*o));
}

/* The converter's dump: device period, queue delay and slips. */
typedef struct dump_facts {
  unsigned long in_period, out_period, delay;
  int conv_in, conv_out; /* the pair converted when it is not the nominal one, else 0 */
  unsigned long long repeated, dropped;
} dump_facts;

static int read_dump(snd_pcm_t* pcm, dump_facts* f) {
  snd_output_t* out;
  char* text = NULL;
  memset(f, 0, sizeof(*f));
  snd_output_buffer_open(&out);
  snd_pcm_dump(pcm, out);
  snd_output_buffer_string(out, &text);
  const char* p = strstr(text, "periods ");
  const char* q = strstr(text, "queue delay: ");
  const char* r = strstr(text, "frames repeated ");
  int ok = p && q && r && sscanf(p, "periods %lu -> %lu", &f->in_period, &f->out_period) == 2 &&
           sscanf(q, "queue delay: %lu", &f->delay) == 1 &&
           sscanf(r, "frames repeated %llu, dropped %llu", &f->repeated, &f->dropped) == 2;
  const char* c = strstr(text, "converting at the period ratio: ");
  if (c != NULL &&
      sscanf(c, "converting at the period ratio: %d Hz -> %d Hz", &f->conv_in, &f->conv_out) != 2) {
    ok = 0;
  }
  snd_output_close(out);
  return ok ? 0 : -1;
}

/* Writes frames in pieces of odd sizes. */
static int write_odd(snd_pcm_t* pcm, const int16_t* x, size_t frames, int channels) {
  static const size_t pieces[] = {1, 7, 333, 1001, 2, 4097, 13};
  size_t pos = 0;
  for (unsigned k = 0; pos < frames; ++k) {
    size_t n = pieces[k % (sizeof(pieces) / sizeof(pieces[0]))];
    if (n > frames - pos) {
      n = frames - pos;
    }
    const snd_pcm_sframes_t w = snd_pcm_writei(pcm, x + pos * (size_t)channels, n);
    if (w < 0) {
      return (int)w;
    }
    pos += (size_t)w;
  }
  return 0;
}

/* Frames the device side gets for `frames` client frames: whole periods, and the last partial one
 * scaled. */
static size_t device_frames(size_t frames, const dump_facts* f) {
  const size_t whole = frames / f->in_period;
  const size_t rest = frames % f->in_period;
  return whole * f->out_period + (rest * f->out_period + f->in_period / 2) / f->in_period;
}

static void test_streams(const stream_setup* s) {
  char path[300], path2[300];
  snprintf(path, sizeof(path), "%s/out_%s_%d_%d.raw", tmpdir, s->converter, s->in_rate,
           s->channels);
  snprintf(path2, sizeof(path2), "%s/reopen_%s_%d_%d.raw", tmpdir, s->converter, s->in_rate,
           s->channels);
  const size_t n1 = (size_t)s->in_rate * 7 / 10 + 17;
  const size_t n2 = (size_t)s->in_rate / 3 + 5;
  int16_t* x1 = mulo_test_signal(n1, s->channels, 1);
  int16_t* x2 = mulo_test_signal(n2, s->channels, 2);
  size_t r1n = 0, r2n = 0;
  int16_t* r1 = mulo_test_library_stream(mulo_test_quality(s->converter), s->in_rate, 48000,
                                         s->channels, x1, n1, 4096, &r1n);
  int16_t* r2 = mulo_test_library_stream(mulo_test_quality(s->converter), s->in_rate, 48000,
                                         s->channels, x2, n2, 4096, &r2n);
  char what[128];
  snprintf(what, sizeof(what), "%s %d Hz %d ch period %lu", s->converter, s->in_rate, s->channels,
           s->period);

  opened o;
  int err = open_pcm(&o, s, path);
  CHECK(err == 0, "%s: open/hw_params failed: %s", what, snd_strerror(err));
  dump_facts f;
  if (err == 0 && read_dump(o.pcm, &f) == 0) {
    CHECK(f.in_period == o.period, "%s: dump shows period %lu, granted %lu", what, f.in_period,
          (unsigned long)o.period);
    CHECK((unsigned long long)f.in_period * 48000 == (unsigned long long)f.out_period * s->in_rate,
          "%s: periods %lu -> %lu are not in the rate ratio", what, f.in_period, f.out_period);
    /* First stream, drained; prepare resets the converter; second stream. */
    CHECK(write_odd(o.pcm, x1, n1, s->channels) == 0, "%s: write failed", what);
    CHECK(snd_pcm_drain(o.pcm) == 0, "%s: drain failed", what);
    CHECK(snd_pcm_prepare(o.pcm) == 0, "%s: prepare failed", what);
    CHECK(write_odd(o.pcm, x2, n2, s->channels) == 0, "%s: second write failed", what);
    CHECK(snd_pcm_drain(o.pcm) == 0, "%s: second drain failed", what);
    dump_facts end;
    CHECK(read_dump(o.pcm, &end) == 0 && end.repeated == 0 && end.dropped == 0,
          "%s: slips with periods in the rate ratio (%llu repeated, %llu dropped)", what,
          end.repeated, end.dropped);
    close_pcm(&o);

    size_t samples = 0;
    int16_t* y = read_file(path, &samples);
    const size_t d1 = device_frames(n1, &f);
    const size_t d2 = device_frames(n2, &f);
    CHECK(samples == (d1 + d2) * (size_t)s->channels,
          "%s: device side holds %zu frames, the periods give %zu + %zu", what,
          samples / (size_t)s->channels, d1, d2);
    if (samples == (d1 + d2) * (size_t)s->channels) {
      CHECK(mulo_test_is_delayed_stream(y, d1, r1, r1n, f.delay, s->channels, what),
            "%s: first stream", what);
      CHECK(mulo_test_is_delayed_stream(y + d1 * (size_t)s->channels, d2, r2, r2n, f.delay,
                                        s->channels, what),
            "%s: stream after prepare is not a fresh converter's", what);
    }
    free(y);

    /* Reopened: a fresh converter again. */
    err = open_pcm(&o, s, path2);
    CHECK(err == 0, "%s: reopen failed", what);
    if (err == 0) {
      CHECK(write_odd(o.pcm, x2, n2, s->channels) == 0 && snd_pcm_drain(o.pcm) == 0,
            "%s: write after reopen failed", what);
      close_pcm(&o);
      y = read_file(path2, &samples);
      CHECK(samples == d2 * (size_t)s->channels &&
                mulo_test_is_delayed_stream(y, d2, r2, r2n, f.delay, s->channels, what),
            "%s: stream after reopen", what);
      free(y);
    }
  }
  close_pcm(&o);
  free(x1);
  free(x2);
  free(r1);
  free(r2);
}

/*
 * Periods that are not in the rate ratio: the output is the library's stream
 * with single frames repeated or skipped, as many as the dump reports; or,
 * where the converter converts at the period ratio, that pair's stream.
 */
static void test_inexact_periods(const stream_setup* s) {
  char path[300];
  snprintf(path, sizeof(path), "%s/inexact_%s_%d_%d.raw", tmpdir, s->converter, s->in_rate,
           s->channels);
  const size_t n = (size_t)s->in_rate * 4;
  int16_t* x = mulo_test_signal(n, s->channels, 3);
  char what[128];
  snprintf(what, sizeof(what), "inexact %s %d Hz %d ch period %lu", s->converter, s->in_rate,
           s->channels, s->period);
  opened o;
  int err = open_pcm(&o, s, path);
  CHECK(err == 0, "%s: open failed: %s", what, snd_strerror(err));
  dump_facts f, end;
  if (err != 0 || read_dump(o.pcm, &f) != 0) {
    close_pcm(&o);
    return;
  }
  CHECK((unsigned long long)f.in_period * 48000 != (unsigned long long)f.out_period * s->in_rate,
        "%s: periods %lu -> %lu happen to be exact; pick another", what, f.in_period, f.out_period);
  /* The quality levels convert at the period ratio: then no slip at all. */
  const int at_period_ratio = f.conv_in != 0;
  size_t rn = 0;
  int16_t* ref = mulo_test_library_stream(
      mulo_test_quality(s->converter), at_period_ratio ? f.conv_in : s->in_rate,
      at_period_ratio ? f.conv_out : 48000, s->channels, x, n, 4096, &rn);
  CHECK(write_odd(o.pcm, x, n, s->channels) == 0 && snd_pcm_drain(o.pcm) == 0, "%s: write", what);
  CHECK(read_dump(o.pcm, &end) == 0, "%s: dump", what);
  close_pcm(&o);
  size_t samples = 0;
  int16_t* y = read_file(path, &samples);
  const size_t ch = (size_t)s->channels;
  const size_t frames = samples / ch;
  CHECK(frames == device_frames(n, &f), "%s: device side holds %zu frames, the periods give %zu",
        what, frames, device_frames(n, &f));
  /* Walk output and reference together; a mismatch must be a repeat or a skip. */
  size_t i = f.delay, j = 0, repeats = 0, skips = 0;
  int ok = 1;
  while (ok && i < frames && j + 8 < rn) {
    if (memcmp(y + i * ch, ref + j * ch, ch * 2) == 0) {
      ++i;
      ++j;
    } else if (i > 0 && memcmp(y + i * ch, y + (i - 1) * ch, ch * 2) == 0) {
      ++i;
      ++repeats;
    } else {
      size_t k = 1;
      while (k <= 4 && memcmp(y + i * ch, ref + (j + k) * ch, ch * 2) != 0) {
        ++k;
      }
      if (k > 4) {
        fprintf(stderr, "%s: frame %zu is neither the stream, a repeat nor a skip\n", what, i);
        ok = 0;
      } else {
        skips += k;
        j += k;
      }
    }
  }
  CHECK(ok, "%s: output is not the library's stream with slips", what);
  /* Repeats while the converter's stream is still running count, plus
   * frames held at drain. */
  CHECK(ok == 0 || (repeats == end.repeated && skips == end.dropped),
        "%s: %zu repeats and %zu skips seen, the converter reports %llu and %llu", what, repeats,
        skips, end.repeated, end.dropped);
  if (at_period_ratio) {
    CHECK(end.repeated + end.dropped == 0, "%s: slips at the period ratio", what);
  } else {
    CHECK(end.repeated + end.dropped > 0, "%s: no slips although the periods are off", what);
  }
  printf("%s: periods %lu -> %lu, %llu repeated, %llu dropped over %zu frames\n", what, f.in_period,
         f.out_period, end.repeated, end.dropped, frames);
  free(y);
  free(x);
  free(ref);
}

/* A setup the converter does not take: hw_params fails with the converter's line. */
static void test_refusal(const stream_setup* s, const char* line) {
  char path[300];
  snprintf(path, sizeof(path), "%s/refused.raw", tmpdir);
  last_error[0] = 0;
  snd_lib_error_set_handler(capture_error);
  opened o;
  const int err = open_pcm(&o, s, path);
  snd_lib_error_set_handler(NULL);
  CHECK(err < 0, "%s: %d channels at %d Hz were accepted", s->converter, s->channels, s->in_rate);
  CHECK(strstr(last_error, line) != NULL, "refusal line: '%s', expected '%s'", last_error, line);
  close_pcm(&o);
}

/* ---- the host's log handler ---- */
static int host_lines = 0;
static int host_tag;
static void host_line(void* user, const char* line) {
  (void)line;
  if (user == &host_tag) {
    ++host_lines;
  }
}

/* One diagnostic line of the library: a stereo bound of an odd block. */
static void library_line(void) {
  ResamplerHandle h = ZIR_Resampler_Create(44100, 48000, 2);
  CHECK(h != NULL, "a stereo converter");
  CHECK(ZIR_Resampler_GetMaxOutputNum(h, 441) == RES_ERR_INVALID_SAMPLES, "odd stereo bound");
  ZIR_Resampler_Destroy(h);
}

/*
 * A host that set its own handler gets the library's lines back once the
 * module's last PCM closes; while a PCM is open they leave on alsa-lib's
 * error path.
 */
static void test_host_log_handler(void) {
  char path_a[300], path_b[300];
  snprintf(path_a, sizeof(path_a), "%s/log_a.raw", tmpdir);
  snprintf(path_b, sizeof(path_b), "%s/log_b.raw", tmpdir);
  static const stream_setup a = {"mulo", 44100, 2, 441, NULL};
  static const stream_setup b = {"mulo_default", 16000, 1, 1000, NULL};
  ZIR_Resampler_SetLogHandler(host_line, &host_tag);
  host_lines = 0;
  library_line();
  CHECK(host_lines == 1, "before any PCM: %d host lines, expected 1", host_lines);

  snd_lib_error_set_handler(capture_error);
  opened oa, ob;
  CHECK(open_pcm(&oa, &a, path_a) == 0, "open %s", a.converter);
  CHECK(open_pcm(&ob, &b, path_b) == 0, "open %s", b.converter);
  last_error[0] = 0;
  library_line();
  CHECK(host_lines == 1, "two PCMs open: the host got the line");
  CHECK(strstr(last_error, "in_samps(441) chans(2)") != NULL,
        "two PCMs open: alsa-lib's error path got '%s'", last_error);
  close_pcm(&oa);
  last_error[0] = 0;
  library_line();
  CHECK(host_lines == 1, "one PCM still open: the host got the line");
  CHECK(strstr(last_error, "in_samps(441) chans(2)") != NULL,
        "one PCM still open: alsa-lib's error path got '%s'", last_error);
  close_pcm(&ob);
  last_error[0] = 0;
  library_line();
  snd_lib_error_set_handler(NULL);
  CHECK(host_lines == 2, "after the last close: %d host lines, expected 2", host_lines);
  CHECK(last_error[0] == 0, "after the last close: alsa-lib's error path got '%s'", last_error);
  void (*fn)(void*, const char*) = NULL;
  void* user = NULL;
  ZIR_Resampler_GetLogHandler(&fn, &user);
  CHECK(fn == host_line && user == &host_tag, "the host's handler is back");

  /* A handler the host sets while a PCM is open stays after it closes. */
  CHECK(open_pcm(&oa, &a, path_a) == 0, "open %s", a.converter);
  ZIR_Resampler_SetLogHandler(host_line, NULL);
  close_pcm(&oa);
  ZIR_Resampler_GetLogHandler(&fn, &user);
  CHECK(fn == host_line && user == NULL, "a handler set while open was replaced at close");
  ZIR_Resampler_SetLogHandler(NULL, NULL);
}

/* ---- protocol versions ---- */
static void test_versions(const char* module) {
  void* h = dlopen(module, RTLD_NOW);
  CHECK(h != NULL, "dlopen %s: %s", module, dlerror());
  if (h == NULL) {
    return;
  }
  static const char* const names[] = {"mulo", "mulo_medium", "mulo_default"};
  for (unsigned k = 0; k < 3; ++k) {
    char sym[64];
    snprintf(sym, sizeof(sym), "_snd_pcm_rate_%s_open", names[k]);
    snd_pcm_rate_open_func_t open = (snd_pcm_rate_open_func_t)dlsym(h, sym);
    CHECK(open != NULL, "%s missing", sym);
    if (open == NULL) {
      continue;
    }
    static const struct {
      unsigned version, expect_version;
      size_t size;
    } cases[] = {
        {0x010001, 0, sizeof(snd_pcm_rate_old_ops_t)},
        {0x010002, 0x010002, sizeof(snd_pcm_rate_v2_ops_t)},
        {0x010003, 0x010003, sizeof(snd_pcm_rate_ops_t)},
        {0x010004, 0x010003, sizeof(snd_pcm_rate_ops_t)},
    };
    for (unsigned c = 0; c < sizeof(cases) / sizeof(cases[0]); ++c) {
      unsigned char buf[sizeof(snd_pcm_rate_ops_t) + 64];
      memset(buf, 0xA5, sizeof(buf));
      void* obj = NULL;
      const int err = open(cases[c].version, &obj, (snd_pcm_rate_ops_t*)(void*)buf);
      CHECK(err == 0 && obj != NULL, "%s version %#x: %d", sym, cases[c].version, err);
      if (err != 0) {
        continue;
      }
      snd_pcm_rate_ops_t ops;
      memset(&ops, 0, sizeof(ops));
      memcpy(&ops, buf, cases[c].size);
      CHECK(ops.init && ops.convert_s16 && !ops.convert && ops.input_frames && ops.output_frames &&
                ops.reset && ops.free && ops.close && ops.adjust_pitch,
            "%s version %#x: missing operations", sym, cases[c].version);
      if (cases[c].expect_version != 0) {
        CHECK(ops.version == cases[c].expect_version, "%s asked %#x, answers %#x", sym,
              cases[c].version, ops.version);
        CHECK(ops.get_supported_rates && ops.dump, "%s version %#x: no rates/dump", sym,
              cases[c].version);
      }
      for (size_t b = cases[c].size; b < sizeof(buf); ++b) {
        if (buf[b] != 0xA5) {
          CHECK(0, "%s version %#x wrote byte %zu past its %zu-byte table", sym, cases[c].version,
                b, cases[c].size);
          break;
        }
      }
      ops.close(obj);
    }
    void* obj = NULL;
    unsigned char buf[sizeof(snd_pcm_rate_ops_t)];
    CHECK(open(0x010000, &obj, (snd_pcm_rate_ops_t*)(void*)buf) < 0, "%s took version 0x010000",
          sym);
  }
  dlclose(h);
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: alsa_pcm_test MODULE_PATH\n");
    return 2;
  }
  snprintf(tmpdir, sizeof(tmpdir), "%s/mulo_alsa_XXXXXX",
           getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp");
  if (mkdtemp(tmpdir) == NULL) {
    perror("mkdtemp");
    return 2;
  }
  /* alsa-lib takes ALSA_PLUGIN_DIR when it loads its global configuration. */
  if (snd_config_update() < 0) {
    fprintf(stderr, "alsa-lib configuration failed to load\n");
    return 2;
  }
  test_versions(argv[1]);
  test_host_log_handler();
  static const stream_setup exact[] = {
      {"mulo_default", 44100, 1, 441, NULL},
      {"mulo_default", 44100, 2, 1323, NULL},
      {"mulo_default", 16000, 2, 1000, NULL},
      {"mulo_default", 8000, 1, 333, NULL},
      {"mulo_default", 22050, 1, 2205, NULL},
      {"mulo_default", 32000, 2, 640, NULL},
      {"mulo_default", 48000, 2, 480, "{ name \"mulo_default\" }"}, /* reaches _open_conf */
      {"mulo", 44100, 1, 441, NULL},
      {"mulo", 44100, 6, 1323, NULL},
      {"mulo", 96000, 2, 960, NULL},
      {"mulo", 8000, 8, 333, NULL},
      {"mulo_medium", 16000, 2, 1000, NULL},
      {"mulo_medium", 44100, 6, 441, NULL},
      {"mulo_medium", 22050, 1, 2205, NULL},
  };
  for (unsigned k = 0; k < sizeof(exact) / sizeof(exact[0]); ++k) {
    test_streams(&exact[k]);
  }
  static const stream_setup inexact[] = {
      {"mulo_default", 44100, 1, 1001, NULL},
      {"mulo_default", 44100, 2, 1001, NULL},
      {"mulo_default", 22050, 1, 999, NULL},
      {"mulo", 44100, 6, 1001, NULL},
  };
  for (unsigned k = 0; k < sizeof(inexact) / sizeof(inexact[0]); ++k) {
    test_inexact_periods(&inexact[k]);
  }
  static const stream_setup six = {"mulo_default", 44100, 6, 4410, NULL};
  test_refusal(&six, "converter mulo_default refuses 44100 Hz -> 48000 Hz, 6 channels");
  /* The compound form reaches the module's _open_conf entry. */
  static const stream_setup unknown_field = {"mulo_default", 44100, 2, 4410,
                                             "{ name \"mulo_default\" speed 3 }"};
  test_refusal(&unknown_field, "converter mulo_default: unknown field speed");
  static const stream_setup nine = {"mulo", 44100, 9, 4410, NULL};
  test_refusal(&nine, "converter mulo refuses 44100 Hz -> 48000 Hz, 9 channels: 9 channels");
  static const stream_setup nine_default = {"mulo_default", 44100, 9, 4410, NULL};
  test_refusal(&nine_default,
               "converter mulo_default refuses 44100 Hz -> 48000 Hz, 9 channels: "
               "9 channels: the default routes take 1 or 2");
  char cmd[300];
  snprintf(cmd, sizeof(cmd), "rm -rf '%s'", tmpdir);
  if (system(cmd) != 0) {
    fprintf(stderr, "could not remove %s\n", tmpdir);
  }
  snd_config_update_free_global();
  if (failures) {
    fprintf(stderr, "%d failures\n", failures);
    return 1;
  }
  printf("all checks passed\n");
  return 0;
}
