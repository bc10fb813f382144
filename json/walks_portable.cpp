// SPDX-License-Identifier: MIT
// The walks of the portable kernel, in 64-bit words: every processor runs it,
// and it is the automatic choice where no vector layer is built.
#include <string.h>

#include "json/kernels.h"

// The walk's headers, in an unnamed namespace: this file's copy of every
// function of the walk is its own (see kernel_walks.h).
#define QOR_KERNEL_UNIT
namespace {
#include "json/kernel_walks.h"
#include "json/vector_swar.h"
} // namespace

const kernel_walks portable_walks = walks_of<block_kernel<swar_vector>>;
