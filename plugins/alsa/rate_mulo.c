// SPDX-License-Identifier: MIT
/*
 * alsa-lib rate-converter module: libasound_module_rate_mulo.so.
 *
 * alsa-lib's `rate` PCM loads libasound_module_rate_<name>.so and calls
 * _snd_pcm_rate_<name>_open (or _open_conf when the converter is given as a
 * compound with a name). One shared object serves the three names; the other
 * two files are links to it:
 *   mulo         high quality
 *   mulo_medium  medium quality
 *   mulo_default the default routes (mono and stereo, the pair table's rates)
 * Samples are interleaved S16 on both sides; alsa-lib converts other linear
 * formats and non-interleaved access around the module.
 */
#include <alsa/asoundlib.h>
#include <alsa/pcm_rate.h>
#include <errno.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "period_queue.h"

#define MULO_EXPORT __attribute__((visibility("default")))

/* Protocol versions alsa-lib has used for the converter table. */
#define MULO_RATE_V1 0x010001u
#define MULO_RATE_V2 0x010002u

typedef struct mulo_rate {
  int32_t quality;
  const char* name;
  int ready;
  mulo_pq q;
} mulo_rate;

/*
 * The module's diagnostic sink, also installed as the library's log handler:
 * the library's lines and the module's own refusals leave as alsa-lib error
 * lines (snd_lib_error, which programs may redirect), one line each.
 */
static void mulo_log_line(void* user, const char* line) {
  (void)user;
  size_t len = strlen(line);
  while (len > 0 && (line[len - 1] == '\n' || line[len - 1] == '\r')) {
    --len;
  }
  snd_lib_error("rate_mulo.c", __LINE__, "libmulo_RES", 0, "%.*s", (int)len, line);
}

#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
static void
mulo_log(const char* fmt, ...) {
  char line[320];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(line, sizeof(line), fmt, ap);
  va_end(ap);
  mulo_log_line(NULL, line);
}

/*
 * The library's log handler is the module's only while one of its PCMs is
 * open: the first open keeps the host's handler and installs the module's,
 * the last close gives the host's back (unless the host set another one
 * meanwhile, which then stays). PCMs may open and close on any thread.
 */
static pthread_mutex_t mulo_log_mutex = PTHREAD_MUTEX_INITIALIZER;
static unsigned mulo_open_count = 0;
static void (*mulo_host_fn)(void*, const char*) = NULL;
static void* mulo_host_user = NULL;

static void mulo_log_take(void) {
  pthread_mutex_lock(&mulo_log_mutex);
  void (*fn)(void*, const char*) = NULL;
  void* user = NULL;
  ZIR_Resampler_GetLogHandler(&fn, &user);
  if (fn != mulo_log_line) {
    mulo_host_fn = fn;
    mulo_host_user = user;
    ZIR_Resampler_SetLogHandler(mulo_log_line, NULL);
  }
  ++mulo_open_count;
  pthread_mutex_unlock(&mulo_log_mutex);
}

/* Gives the host's handler back if the module's is still in force. */
static void mulo_log_restore_locked(void) {
  void (*fn)(void*, const char*) = NULL;
  ZIR_Resampler_GetLogHandler(&fn, NULL);
  if (fn == mulo_log_line) {
    ZIR_Resampler_SetLogHandler(mulo_host_fn, mulo_host_user);
  }
  mulo_host_fn = NULL;
  mulo_host_user = NULL;
}

static void mulo_log_give_back(void) {
  pthread_mutex_lock(&mulo_log_mutex);
  if (mulo_open_count > 0 && --mulo_open_count == 0) {
    mulo_log_restore_locked();
  }
  pthread_mutex_unlock(&mulo_log_mutex);
}

/* The handler must not outlive the module: alsa-lib may unload it while the library stays. */
__attribute__((destructor)) static void mulo_unload(void) {
  pthread_mutex_lock(&mulo_log_mutex);
  mulo_log_restore_locked();
  mulo_open_count = 0;
  pthread_mutex_unlock(&mulo_log_mutex);
}

static void mulo_free(void* obj) {
  mulo_rate* r = (mulo_rate*)obj;
  if (r->ready) {
    mulo_pq_close(&r->q);
    r->ready = 0;
  }
}

static int mulo_init(void* obj, snd_pcm_rate_info_t* info) {
  mulo_rate* r = (mulo_rate*)obj;
  mulo_free(obj);
  if (info->in.format != SND_PCM_FORMAT_S16 || info->out.format != SND_PCM_FORMAT_S16) {
    mulo_log("converter %s: only interleaved S16 samples (got %s -> %s)", r->name,
             snd_pcm_format_name(info->in.format), snd_pcm_format_name(info->out.format));
    return -EINVAL;
  }
  mulo_pq_params p;
  p.in_rate = (int32_t)info->in.rate;
  p.out_rate = (int32_t)info->out.rate;
  p.channels = (int32_t)info->channels;
  p.quality = r->quality;
  p.in_period = (uint32_t)info->in.period_size;
  p.out_period = (uint32_t)info->out.period_size;
  char why[240];
  const int err = mulo_pq_open(&r->q, &p, why, sizeof(why));
  if (err < 0) {
    mulo_log("converter %s refuses %u Hz -> %u Hz, %u channels: %s", r->name, info->in.rate,
             info->out.rate, info->channels, why);
    return err;
  }
  r->ready = 1;
  return 0;
}

static void mulo_reset(void* obj) {
  mulo_rate* r = (mulo_rate*)obj;
  if (r->ready) {
    mulo_pq_reset(&r->q);
  }
}

/*
 * Called at sw_params. alsa-lib expects the converter to map one client
 * period onto one device period, i.e. to convert at the period ratio. The
 * queue chose its pair at init from the same periods (the quality levels
 * convert at the period ratio itself, or at the nominal ratio moved by
 * ZIR_Resampler_SetRatioAdjust where the period ratio has too many phases;
 * the default routes at the nominal ratio with single-frame slips), so only
 * a change of periods needs work.
 */
static int mulo_adjust_pitch(void* obj, snd_pcm_rate_info_t* info) {
  mulo_rate* r = (mulo_rate*)obj;
  if (!r->ready) {
    return 0;
  }
  if (info->in.period_size != r->q.p.in_period || info->out.period_size != r->q.p.out_period) {
    return mulo_init(obj, info);
  }
  return 0;
}

static void mulo_convert_s16(void* obj, int16_t* dst, unsigned int dst_frames, const int16_t* src,
                             unsigned int src_frames) {
  mulo_rate* r = (mulo_rate*)obj;
  if (!r->ready) {
    return; /* alsa-lib converts only after a successful init */
  }
  mulo_pq_convert(&r->q, dst, dst_frames, src, src_frames);
}

static snd_pcm_uframes_t mulo_input_frames(void* obj, snd_pcm_uframes_t frames) {
  const mulo_rate* r = (const mulo_rate*)obj;
  return r->ready ? (snd_pcm_uframes_t)mulo_pq_input_frames(&r->q, frames) : frames;
}

static snd_pcm_uframes_t mulo_output_frames(void* obj, snd_pcm_uframes_t frames) {
  const mulo_rate* r = (const mulo_rate*)obj;
  return r->ready ? (snd_pcm_uframes_t)mulo_pq_output_frames(&r->q, frames) : frames;
}

static int mulo_get_supported_rates(void* obj, unsigned int* rate_min, unsigned int* rate_max) {
  const mulo_rate* r = (const mulo_rate*)obj;
  *rate_min = 8000;
  *rate_max = r->quality == MULO_PQ_DEFAULT ? 64000 : 192000;
  return 0;
}

static void mulo_dump(void* obj, snd_output_t* out) {
  const mulo_rate* r = (const mulo_rate*)obj;
  snd_output_printf(out, "Converter: %s (libmulo_RES, %s quality)\n", r->name,
                    mulo_pq_quality_name(r->quality));
  if (!r->ready) {
    return;
  }
  const mulo_pq* q = &r->q;
  snd_output_printf(out, "  %d Hz -> %d Hz, %d channels, periods %u -> %u frames\n",
                    (int)q->p.in_rate, (int)q->p.out_rate, (int)q->p.channels,
                    (unsigned)q->p.in_period, (unsigned)q->p.out_period);
  if (q->conv_in_rate != q->p.in_rate || q->conv_out_rate != q->p.out_rate) {
    snd_output_printf(out, "  converting at the period ratio: %d Hz -> %d Hz\n",
                      (int)q->conv_in_rate, (int)q->conv_out_rate);
  }
  snd_output_printf(out, "  engine: %s; %s; %s\n", q->info.engine, q->info.route, q->info.filter);
  snd_output_printf(out, "  converter group delay: %d/%d frames at %d Hz\n", (int)q->info.delay_num,
                    (int)q->info.delay_den, (int)q->conv_out_rate);
  snd_output_printf(out, "  queue delay: %u frames at %d Hz; block multiple %u\n",
                    (unsigned)q->delay, (int)q->p.out_rate, (unsigned)q->multiple);
  snd_output_printf(out,
                    "  period ratio off the rate ratio by %lld ppb; frames repeated %llu, "
                    "dropped %llu\n",
                    (long long)mulo_pq_period_error_ppb(q), (unsigned long long)q->repeated,
                    (unsigned long long)q->dropped);
}

#if SND_PCM_RATE_PLUGIN_VERSION >= 0x010003
static int mulo_get_supported_formats(void* obj, uint64_t* in_formats, uint64_t* out_formats,
                                      unsigned int* flags) {
  (void)obj;
  *in_formats = 1ULL << SND_PCM_FORMAT_S16;
  *out_formats = 1ULL << SND_PCM_FORMAT_S16;
  *flags = SND_PCM_RATE_FLAG_INTERLEAVED | SND_PCM_RATE_FLAG_SYNC_FORMATS;
  return 0;
}
#endif

static void mulo_close(void* obj) {
  mulo_free(obj);
  free(obj);
  mulo_log_give_back();
}

/*
 * Fills the table in the layout of the protocol version alsa-lib asks for:
 * each version's table is the previous one with fields appended, and
 * alsa-lib's table is only as large as its own version's.
 */
static void fill_ops(unsigned int version, snd_pcm_rate_ops_t* ops) {
  snd_pcm_rate_ops_t full;
  memset(&full, 0, sizeof(full));
  full.close = mulo_close;
  full.init = mulo_init;
  full.free = mulo_free;
  full.reset = mulo_reset;
  full.adjust_pitch = mulo_adjust_pitch;
  full.convert_s16 = mulo_convert_s16;
  full.input_frames = mulo_input_frames;
  full.output_frames = mulo_output_frames;
  full.version = version < SND_PCM_RATE_PLUGIN_VERSION ? version : SND_PCM_RATE_PLUGIN_VERSION;
  full.get_supported_rates = mulo_get_supported_rates;
  full.dump = mulo_dump;
#if SND_PCM_RATE_PLUGIN_VERSION >= 0x010003
  full.get_supported_formats = mulo_get_supported_formats;
#endif
  size_t size = sizeof(full);
  if (version < MULO_RATE_V2) {
    size = sizeof(snd_pcm_rate_old_ops_t);
  } else if (version < 0x010003) {
    size = sizeof(snd_pcm_rate_v2_ops_t);
  }
  memcpy(ops, &full, size);
}

static int mulo_open(unsigned int version, void** objp, snd_pcm_rate_ops_t* ops, int32_t quality,
                     const char* name) {
  if (version < MULO_RATE_V1) {
    mulo_log("converter %s: rate protocol %#x is older than this module knows", name, version);
    return -EINVAL;
  }
  mulo_rate* r = (mulo_rate*)calloc(1, sizeof(*r));
  if (r == NULL) {
    return -ENOMEM;
  }
  r->quality = quality;
  r->name = name;
  mulo_log_take();
  fill_ops(version, ops);
  *objp = r;
  return 0;
}

/* The compound form `converter { name "mulo" }` carries no options of its own. */
static int mulo_open_conf(unsigned int version, void** objp, snd_pcm_rate_ops_t* ops,
                          const snd_config_t* conf, int32_t quality, const char* name) {
  if (conf != NULL && snd_config_get_type(conf) == SND_CONFIG_TYPE_COMPOUND) {
    snd_config_iterator_t i, next;
    snd_config_for_each(i, next, conf) {
      const char* id = NULL;
      if (snd_config_get_id(snd_config_iterator_entry(i), &id) < 0 || id == NULL) {
        continue;
      }
      if (strcmp(id, "name") != 0 && strcmp(id, "comment") != 0) {
        mulo_log("converter %s: unknown field %s", name, id);
        return -EINVAL;
      }
    }
  }
  return mulo_open(version, objp, ops, quality, name);
}

#define MULO_ENTRIES(name, quality)                                                           \
  MULO_EXPORT int _snd_pcm_rate_##name##_open(unsigned int version, void** objp,              \
                                              snd_pcm_rate_ops_t* ops) {                      \
    return mulo_open(version, objp, ops, quality, #name);                                     \
  }                                                                                           \
  MULO_EXPORT int _snd_pcm_rate_##name##_open_conf(                                           \
      unsigned int version, void** objp, snd_pcm_rate_ops_t* ops, const snd_config_t* conf) { \
    return mulo_open_conf(version, objp, ops, conf, quality, #name);                          \
  }

MULO_ENTRIES(mulo, MULO_PQ_HIGH)
MULO_ENTRIES(mulo_medium, MULO_PQ_MEDIUM)
MULO_ENTRIES(mulo_default, MULO_PQ_DEFAULT)
