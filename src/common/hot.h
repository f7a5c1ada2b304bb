#pragma once
// The frame functions that gain from wider vectors are built twice on
// x86-64: for the baseline and for processors with AVX2. The
// dynamic loader picks one when the program starts. Both give the same
// bytes: floating point is never contracted into fused multiply-adds
// (-ffp-contract=off), vector lanes round as scalars do, and the library
// calls are the same functions.
//
// GE_HOT goes on functions called at most a few times per row or per pass,
// never on per-pixel helpers: a cloned function is reached through an
// indirect call and is not inlined into its callers.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && defined(__ELF__) && \
    !defined(GOODENOUGH_ONE_TARGET)
#define GE_HOT __attribute__((target_clones("avx2", "default")))
#else
#define GE_HOT
#endif
