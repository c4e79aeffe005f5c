#include "loader/netcdf_library.hpp"

#include <dlfcn.h>
#include <netcdf.h>

#include <string>

#include "core/error.hpp"

// SURGE_NETCDF_SONAME: the library the build found, by its soname (by its
// path when it lies outside the linker's own folders or has none), set by
// CMakeLists.txt.

namespace surge {

namespace {

// The dynamic loader's report of its last failure.
std::string loader_error() {
  const char* const why = dlerror();
  return why ? why : "no reason given";
}

void* open_library() {
  void* const handle = dlopen(SURGE_NETCDF_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (!handle)
    throw FatalError(std::string("the NetCDF library ") + SURGE_NETCDF_SONAME +
                     " could not be loaded: " + loader_error());
  return handle;
}

// The library's handle, opened on the first call; a failed open is tried
// again by the next call.
void* library() {
  static void* const handle = open_library();
  return handle;
}

// The library's definition of the function `name`, of type F.
template <class F>
F resolved(const char* name) {
  void* const handle = library();
  dlerror();
  void* const symbol = dlsym(handle, name);
  if (!symbol)
    throw FatalError(std::string("the NetCDF library ") + SURGE_NETCDF_SONAME + " has no " + name + ": " +
                     loader_error());
  return reinterpret_cast<F>(symbol);
}

}  // namespace

void load_netcdf_library() {
  library();
}

}  // namespace surge

// Each definition has the parameters of its declaration in netcdf.h, within
// extern "C", so the compiler refuses one that differs; the library's
// function is looked up on the first call and kept.
#define SURGE_NC_FORWARD(ret, name, params, args)                         \
  ret name params {                                                       \
    static const auto function = surge::resolved<decltype(&name)>(#name); \
    return function args;                                                 \
  }

extern "C" {
SURGE_NC_FORWARD(const char*, nc_strerror, (int ncerr), (ncerr))
SURGE_NC_FORWARD(int, nc_create, (const char* path, int cmode, int* ncidp), (path, cmode, ncidp))
SURGE_NC_FORWARD(int, nc_open, (const char* path, int mode, int* ncidp), (path, mode, ncidp))
SURGE_NC_FORWARD(int, nc_free_string, (size_t len, char** data), (len, data))
SURGE_NC_FORWARD(int, nc_def_var_deflate, (int ncid, int varid, int shuffle, int deflate, int deflate_level),
                 (ncid, varid, shuffle, deflate, deflate_level))
SURGE_NC_FORWARD(int, nc_enddef, (int ncid), (ncid))
SURGE_NC_FORWARD(int, nc_sync, (int ncid), (ncid))
SURGE_NC_FORWARD(int, nc_abort, (int ncid), (ncid))
SURGE_NC_FORWARD(int, nc_close, (int ncid), (ncid))
SURGE_NC_FORWARD(int, nc_inq, (int ncid, int* ndimsp, int* nvarsp, int* nattsp, int* unlimdimidp),
                 (ncid, ndimsp, nvarsp, nattsp, unlimdimidp))
SURGE_NC_FORWARD(int, nc_inq_nvars, (int ncid, int* nvarsp), (ncid, nvarsp))
SURGE_NC_FORWARD(int, nc_inq_unlimdim, (int ncid, int* unlimdimidp), (ncid, unlimdimidp))
SURGE_NC_FORWARD(int, nc_def_dim, (int ncid, const char* name, size_t len, int* idp), (ncid, name, len, idp))
SURGE_NC_FORWARD(int, nc_inq_dimid, (int ncid, const char* name, int* idp), (ncid, name, idp))
SURGE_NC_FORWARD(int, nc_inq_dim, (int ncid, int dimid, char* name, size_t* lenp), (ncid, dimid, name, lenp))
SURGE_NC_FORWARD(int, nc_inq_dimname, (int ncid, int dimid, char* name), (ncid, dimid, name))
SURGE_NC_FORWARD(int, nc_inq_dimlen, (int ncid, int dimid, size_t* lenp), (ncid, dimid, lenp))
SURGE_NC_FORWARD(int, nc_inq_att, (int ncid, int varid, const char* name, nc_type* xtypep, size_t* lenp),
                 (ncid, varid, name, xtypep, lenp))
SURGE_NC_FORWARD(int, nc_inq_attlen, (int ncid, int varid, const char* name, size_t* lenp),
                 (ncid, varid, name, lenp))
SURGE_NC_FORWARD(int, nc_inq_attname, (int ncid, int varid, int attnum, char* name),
                 (ncid, varid, attnum, name))
SURGE_NC_FORWARD(int, nc_put_att_text, (int ncid, int varid, const char* name, size_t len, const char* op),
                 (ncid, varid, name, len, op))
SURGE_NC_FORWARD(int, nc_get_att_text, (int ncid, int varid, const char* name, char* ip),
                 (ncid, varid, name, ip))
SURGE_NC_FORWARD(int, nc_get_att_string, (int ncid, int varid, const char* name, char** ip),
                 (ncid, varid, name, ip))
SURGE_NC_FORWARD(int, nc_put_att_schar,
                 (int ncid, int varid, const char* name, nc_type xtype, size_t len, const signed char* op),
                 (ncid, varid, name, xtype, len, op))
SURGE_NC_FORWARD(int, nc_put_att_int,
                 (int ncid, int varid, const char* name, nc_type xtype, size_t len, const int* op),
                 (ncid, varid, name, xtype, len, op))
SURGE_NC_FORWARD(int, nc_get_att_int, (int ncid, int varid, const char* name, int* ip),
                 (ncid, varid, name, ip))
SURGE_NC_FORWARD(int, nc_put_att_double,
                 (int ncid, int varid, const char* name, nc_type xtype, size_t len, const double* op),
                 (ncid, varid, name, xtype, len, op))
SURGE_NC_FORWARD(int, nc_get_att_double, (int ncid, int varid, const char* name, double* ip),
                 (ncid, varid, name, ip))
SURGE_NC_FORWARD(int, nc_def_var,
                 (int ncid, const char* name, nc_type xtype, int ndims, const int* dimidsp, int* varidp),
                 (ncid, name, xtype, ndims, dimidsp, varidp))
SURGE_NC_FORWARD(int, nc_inq_var,
                 (int ncid, int varid, char* name, nc_type* xtypep, int* ndimsp, int* dimidsp, int* nattsp),
                 (ncid, varid, name, xtypep, ndimsp, dimidsp, nattsp))
SURGE_NC_FORWARD(int, nc_inq_varid, (int ncid, const char* name, int* varidp), (ncid, name, varidp))
SURGE_NC_FORWARD(int, nc_inq_varname, (int ncid, int varid, char* name), (ncid, varid, name))
SURGE_NC_FORWARD(int, nc_inq_vartype, (int ncid, int varid, nc_type* xtypep), (ncid, varid, xtypep))
SURGE_NC_FORWARD(int, nc_inq_varndims, (int ncid, int varid, int* ndimsp), (ncid, varid, ndimsp))
SURGE_NC_FORWARD(int, nc_inq_vardimid, (int ncid, int varid, int* dimidsp), (ncid, varid, dimidsp))
SURGE_NC_FORWARD(int, nc_put_var1_double, (int ncid, int varid, const size_t* indexp, const double* op),
                 (ncid, varid, indexp, op))
SURGE_NC_FORWARD(int, nc_put_vara_double,
                 (int ncid, int varid, const size_t* startp, const size_t* countp, const double* op),
                 (ncid, varid, startp, countp, op))
SURGE_NC_FORWARD(int, nc_get_vara_double,
                 (int ncid, int varid, const size_t* startp, const size_t* countp, double* ip),
                 (ncid, varid, startp, countp, ip))
SURGE_NC_FORWARD(int, nc_put_var_text, (int ncid, int varid, const char* op), (ncid, varid, op))
SURGE_NC_FORWARD(int, nc_get_var_text, (int ncid, int varid, char* ip), (ncid, varid, ip))
SURGE_NC_FORWARD(int, nc_put_var_schar, (int ncid, int varid, const signed char* op), (ncid, varid, op))
SURGE_NC_FORWARD(int, nc_put_var_int, (int ncid, int varid, const int* op), (ncid, varid, op))
SURGE_NC_FORWARD(int, nc_put_var_double, (int ncid, int varid, const double* op), (ncid, varid, op))
SURGE_NC_FORWARD(int, nc_get_var_double, (int ncid, int varid, double* ip), (ncid, varid, ip))
}
