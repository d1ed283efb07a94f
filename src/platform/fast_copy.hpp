// SPDX-License-Identifier: MIT
// The system's own copy of a whole file: a clone or an in-kernel copy
// (fast_copy_linux.cpp; fast_copy_none.cpp where there is none).
#pragma once

#include <cstddef>
#include <system_error>

#include "platform/file.hpp"

namespace fsnap::platform {

// How a whole-file copy done by the system itself went.
enum class FastCopy {
    done,         // every byte is in the destination
    unsupported,  // nothing was copied; copy the bytes by hand instead
    failed,       // a real error; the destination may hold part of the data
};

// Copies src's bytes, from the start, into the empty dst by the fastest means
// the system offers (a clone or an in-kernel copy). Never falls back after a
// byte was written; on unsupported both files are still at offset 0.
FastCopy copyInSystem(File& src, File& dst, std::error_code& error);

// The most an in-kernel copy asks for in one call: large enough that the
// calls cost nothing next to the data, small enough that each one ends soon.
inline constexpr std::size_t systemCopyChunk = std::size_t{8} << 20;

}  // namespace fsnap::platform
