// SPDX-License-Identifier: MIT
/*
 * Clock-drift tracking with ZIR_Resampler_SetRatioAdjust.
 *
 * A sender whose clock runs at 48000 x (1 + 250 ppm) Hz delivers a 1 kHz
 * tone in blocks; a receiver plays 48000 frames per second of its own clock
 * out of a queue. A MEDIUM 48000 -> 48000 converter sits in front of the
 * queue, and a small controller reads the queue fill once per block and
 * sets the converter's adjustment (proportional plus integral) so that the
 * fill stays at its target.
 *
 *   drift_tracking [seconds] [drift_ppm]     (defaults: 600 s, 250 ppm)
 *
 * Prints the largest distance of the fill from its target and the
 * adjustment it settled at; exits with 1 when the fill strayed more than
 * 2 ms, the queue ran dry or overflowed (a gap or a repeat), or the played
 * tone has a step no 1 kHz tone makes.
 */
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "mulo_res.h"

#define RATE 48000
#define BLOCK 480      /* receiver frames per tick: 10 ms */
#define QUEUE_CAP 8192 /* frames */
#define TARGET 1024    /* queue fill the controller holds */
#define KP_PPB 10000.0 /* ppb per frame of fill error */
#define KI_PPB 1200.0  /* ppb per frame-second of accumulated error */

static int16_t queue[QUEUE_CAP];
static int queue_read, queue_fill;

static int queue_push(const int16_t* v, int n) {
  if (queue_fill + n > QUEUE_CAP) {
    return -1;
  }
  for (int i = 0; i < n; ++i) {
    queue[(queue_read + queue_fill + i) % QUEUE_CAP] = v[i];
  }
  queue_fill += n;
  return 0;
}

static int queue_pop(int16_t* v, int n) {
  if (queue_fill < n) {
    return -1;
  }
  for (int i = 0; i < n; ++i) {
    v[i] = queue[(queue_read + i) % QUEUE_CAP];
  }
  queue_read = (queue_read + n) % QUEUE_CAP;
  queue_fill -= n;
  return 0;
}

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? atof(argv[1]) : 600.0;
  const double drift_ppm = argc > 2 ? atof(argv[2]) : 250.0;
  const double amp = 16384.0, tone_hz = 1000.0;
  int32_t err = 0;
  ResamplerHandle h = ZIR_Resampler_CreateEx(RATE, RATE, 1, ZIR_QUALITY_MEDIUM, &err);
  if (h == NULL) {
    fprintf(stderr, "create: %s\n", ZIR_Resampler_StrError(err));
    return 1;
  }
  /* Sender frames delivered by tick t: floor(t BLOCK (1 + drift)), kept exact
   * in integers of parts per billion. */
  const int64_t drift_ppb = (int64_t)llround(drift_ppm * 1000.0);
  const int64_t ticks = (int64_t)(seconds * RATE / BLOCK);
  int16_t in[2048], out[2048], play[BLOCK];
  int64_t sent = 0;
  double integral = 0.0, worst = 0.0, max_step = 0.0;
  int32_t ppb = 0, settled_ppb = 0;
  int prev = 0, have_prev = 0, failed = 0;
  /* Start with the target fill of silence, as a player primes its queue. */
  for (int i = 0; i < TARGET; ++i) {
    queue[i] = 0;
  }
  queue_fill = TARGET;
  for (int64_t t = 1; t <= ticks && !failed; ++t) {
    const int64_t due = t * BLOCK + t * BLOCK * drift_ppb / 1000000000;
    const int n = (int)(due - sent);
    for (int i = 0; i < n; ++i) {
      const double ph = fmod((double)(sent + i) * tone_hz / RATE, 1.0);
      in[i] = (int16_t)lrint(amp * sin(2.0 * 3.14159265358979323846 * ph));
    }
    sent = due;
    const int32_t got = ZIR_Resampler_Process(h, in, (uint32_t)n, out);
    if (got < 0 || queue_push(out, got) != 0) {
      fprintf(stderr, "queue overflow at %.2f s\n", (double)t * BLOCK / RATE);
      failed = 1;
      break;
    }
    if (queue_pop(play, BLOCK) != 0) {
      fprintf(stderr, "queue ran dry at %.2f s\n", (double)t * BLOCK / RATE);
      failed = 1;
      break;
    }
    /* Once the tone has reached the queue's output, every step between
     * played frames is one a 1 kHz tone makes. */
    for (int i = 0; i < BLOCK; ++i) {
      if (have_prev) {
        const double d = fabs((double)play[i] - prev);
        max_step = d > max_step ? d : max_step;
      }
      prev = play[i];
      have_prev = have_prev || play[i] != 0;
    }
    const double e = (double)(queue_fill - TARGET);
    worst = fabs(e) > worst ? fabs(e) : worst;
    integral += e * BLOCK / RATE;
    double a = -(KP_PPB * e + KI_PPB * integral);
    a = a > 2e6 ? 2e6 : (a < -2e6 ? -2e6 : a);
    ppb = (int32_t)lrint(a);
    if (ZIR_Resampler_SetRatioAdjust(h, ppb) != 0) {
      failed = 1;
    }
    settled_ppb = ppb;
  }
  ZIR_Resampler_Destroy(h);
  const double limit_step = 2.0 * 3.14159265358979323846 * tone_hz / RATE * amp * 1.02 + 4.0;
  printf(
      "%.0f s at %+.1f ppm: fill within %.1f frames (%.3f ms) of %d, adjustment %+.1f ppm, "
      "largest step %.0f (tone %.0f)\n",
      seconds, drift_ppm, worst, worst * 1000.0 / RATE, TARGET, settled_ppb / 1000.0, max_step,
      limit_step);
  if (failed || worst > 0.002 * RATE || max_step > limit_step) {
    printf("FAILED\n");
    return 1;
  }
  return 0;
}
