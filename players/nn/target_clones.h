// TAMRIK_X86_64_V3_CLONES: marks a hot loop to be compiled twice, for x86-64-v3 (AVX2, FMA) and for
// any x86-64, with the clone chosen once at load time.
//
// Under ThreadSanitizer it marks nothing: the choice is made by an ifunc resolver that the dynamic
// linker calls while relocating, before the sanitizer's runtime is up, and the instrumented resolver
// crashes the program before main. One plain function computes the same results as either clone.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define TAMRIK_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TAMRIK_THREAD_SANITIZER 1
#endif
#endif

#ifdef TAMRIK_THREAD_SANITIZER
#define TAMRIK_X86_64_V3_CLONES
#else
#define TAMRIK_X86_64_V3_CLONES [[gnu::target_clones("arch=x86-64-v3", "default")]]
#endif
