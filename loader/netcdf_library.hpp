#pragma once

// The netCDF-C library is no link dependency of the programs: it is opened
// with dlopen when a run first calls it, so that a run without NetCDF files
// maps neither it nor what it brings (HDF5, curl, TLS, ICU, ...). Each nc_*
// function the code calls is defined in netcdf_library.cpp, with netcdf.h's
// declaration, and forwards to the library's own.

namespace surge {

#if SURGE_HAVE_NETCDF
// Opens the library unless it is open; throws FatalError naming it and the
// loader's reason when it cannot be. Any nc_* call opens it too: this is for
// a run to fail before it has written anything.
void load_netcdf_library();
#else
inline void load_netcdf_library() {}  // this build reads and writes no NetCDF
#endif

}  // namespace surge
