CMakeFiles/mulo_RES_objects.dir/src/ratio/ratio_kernels_x4.cpp.o: \
 /work/wt/poly/src/ratio/ratio_kernels_x4.cpp /usr/include/stdc-predef.h \
 /work/wt/poly/src/ratio/ratio_engine.h /usr/include/c++/12/cstdint \
 /usr/include/x86_64-linux-gnu/c++/12/bits/c++config.h \
 /usr/include/x86_64-linux-gnu/c++/12/bits/os_defines.h \
 /usr/include/features.h /usr/include/features-time64.h \
 /usr/include/x86_64-linux-gnu/bits/wordsize.h \
 /usr/include/x86_64-linux-gnu/bits/timesize.h \
 /usr/include/x86_64-linux-gnu/sys/cdefs.h \
 /usr/include/x86_64-linux-gnu/bits/long-double.h \
 /usr/include/x86_64-linux-gnu/gnu/stubs.h \
 /usr/include/x86_64-linux-gnu/gnu/stubs-64.h \
 /usr/include/x86_64-linux-gnu/c++/12/bits/cpu_defines.h \
 /usr/include/c++/12/pstl/pstl_config.h \
 /usr/lib/gcc/x86_64-linux-gnu/12/include/stdint.h /usr/include/stdint.h \
 /usr/include/x86_64-linux-gnu/bits/libc-header-start.h \
 /usr/include/x86_64-linux-gnu/bits/types.h \
 /usr/include/x86_64-linux-gnu/bits/typesizes.h \
 /usr/include/x86_64-linux-gnu/bits/time64.h \
 /usr/include/x86_64-linux-gnu/bits/wchar.h \
 /usr/include/x86_64-linux-gnu/bits/stdint-intn.h \
 /usr/include/x86_64-linux-gnu/bits/stdint-uintn.h \
 /work/wt/poly/src/core/res_states.h /usr/include/c++/12/cstddef \
 /usr/lib/gcc/x86_64-linux-gnu/12/include/stddef.h \
 /usr/include/c++/12/cstring /usr/include/string.h \
 /usr/include/x86_64-linux-gnu/bits/types/locale_t.h \
 /usr/include/x86_64-linux-gnu/bits/types/__locale_t.h \
 /usr/include/strings.h /work/wt/poly/include/mulo_res_linear.h \
 /work/wt/poly/include/mulo_res_common.h \
 /work/wt/poly/include/mulo_res_polyphase.h \
 /work/wt/poly/include/mulo_res_polyphase_tables.h \
 /work/wt/poly/include/mulo_res_ratio.h \
 /work/wt/poly/src/ratio/ratio_coefs.h \
 /work/wt/poly/src/ratio/ratio_kernel_core.h \
 /work/wt/poly/src/core/res_bounded_mem.h \
 /work/wt/poly/src/core/res_diag.h /work/wt/poly/src/core/res_fixed.h
