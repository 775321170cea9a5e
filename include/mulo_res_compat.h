/* SPDX-License-Identifier: MIT */
/*
 * Lower-case twins of the ZIR_Resampler_* calls, kept for existing callers
 * (mulo_res.h includes this header). New code calls the ZIR_Resampler_*
 * functions of mulo_res.h.
 */
#ifndef MULO_RES_COMPAT_H
#define MULO_RES_COMPAT_H

#include "mulo_res.h"

RES_EXTERN_C_BEGIN

/*
 * Twins of ZIR_Resampler_Create, _Process, _GetMaxOutputNum and _Destroy;
 * they behave exactly alike.
 */
RES_API ResamplerHandle zir_resample_create(int32_t in_rate, int32_t out_rate, int32_t channels);
RES_API int32_t zir_resample_process(ResamplerHandle handle, const int16_t* in, uint32_t in_samps,
                                     int16_t* out);
RES_API int32_t zir_resample_get_max_output_num(ResamplerHandle handle, uint32_t in_samps);
RES_API void zir_resample_destroy(ResamplerHandle handle);

/*
 * Releases a converter like ZIR_Resampler_Destroy but without taking the
 * mutex: the caller must make sure no other call of the library runs at the
 * same time. NULL is ignored.
 */
RES_API void zir_resampler_free(ResamplerHandle handle);

RES_EXTERN_C_END

#endif
