#pragma once

#include <cstdint>

#include "core/field.hpp"

namespace surge {

// What drives the wind stress: the built-in uniform wind of the fixed
// program (the file winds shape only the drag of the first step), or the
// winds of the forcing files for the whole run.
enum class WindChoice { uniform, files };

// The scheme of a run: the fixed program's (still-water depth, a coast that
// is a wall), or total water depth with wetting and drying.
enum class Scheme { fixed, flooding };

// The bottom friction law: the fixed program's logarithmic drag, Manning's
// quadratic law, or none.
enum class BottomFriction { log, manning, none };

// The drag law of the surface stress: the fixed program's linear law, or
// one of the laws a configured run may choose (dynamics/wind_stress.hpp).
enum class DragLaw { fixed, garratt, large_pond, powell };

// The form of the open boundaries that take a prescribed level
// (dynamics/sea_level.hpp): the radiation form with the level added,
// Flather's, the level held exactly, or Flather's with the level as the
// incoming wave.
enum class BoundaryForm { radiation, flather, clamped, incoming };

struct RunConfig;

// The one record of a run: the configuration, the step counter and the
// fields. Created zero-filled, its fields of the run's grid (make_state) or
// of the full NMAX by NMAX shape, which set_configuration changes to that of
// the grid; the driver passes it by reference to every phase.
//
// Staggering (Arakawa C): centre fields at the centre of cell (I,J); U, UNEW,
// TAUXU on its west face; V, VNEW, TAUYV on its south face; VORT and AH at
// its south-west corner.
struct ModelState {
  // Every field NMAX by NMAX (the storage of a state no configuration has
  // shaped), or of the given shape: that of the run's grid, so that a run's
  // fields are allocated once.
  ModelState() = default;
  explicit ModelState(const FieldShape& shape);

  // Configuration, set once at start-up by set_configuration().
  std::int32_t NX = 0;
  std::int32_t NY = 0;
  double PI = 0.0;
  double DT = 0.0;
  double Z0 = 0.0;
  double CVISC = 0.0;
  double AHMIN = 0.0;
  double AMPN = 0.0, AMPS = 0.0, AMPW = 0.0, AMPE = 0.0;
  double PERN = 0.0, PERS = 0.0, PERW = 0.0, PERE = 0.0;
  // The ambient pressure of the open boundaries' inverse barometer (Pa) and
  // the wind.
  double PAMB = 0.0;
  WindChoice WIND = WindChoice::uniform;
  // Steps of the whole run and steps between outputs.
  std::int32_t NSTEPS = 0;
  std::int32_t NOUT = 0;
  // The scheme, and for the flooding scheme the depth below which a cell is
  // dry (m) and the still-water level above the grid's datum (m).
  Scheme SCHEME = Scheme::fixed;
  double DRYD = 0.0;
  double MSL = 0.0;
  // The drag law and the cap of its coefficient (not used by the fixed law).
  DragLaw DRAG = DragLaw::fixed;
  double CDMAX = 0.0035;
  // The physics switches: the bottom friction law, Coriolis and the eddy
  // viscosity on or off.
  BottomFriction FRICTION = BottomFriction::log;
  bool CORIOLIS = true;
  bool VISCOSITY = true;
  // Whether the open cells take the prescribed level ETAB (a tide through
  // the open boundaries, or the Flather form), and in which form.
  bool OPEN_LEVEL = false;
  BoundaryForm BFORM = BoundaryForm::radiation;
  // Whether the momentum equations take the slope of the equilibrium tide
  // ETQ.
  bool POTENTIAL = false;

  // The share of the forcing applied in this step, 0..1: the start-up ramp
  // of a configured run, 1 without one.
  double RAMP = 0.0;

  // Earth rotation rate, set with the static fields.
  double OMEGA = 0.0;

  // The number of the current step, 1 on the first (core/clock.hpp).
  std::int32_t NSTEP = 0;

  // Grid, read from the grid file (centre).
  Field LON, LAT, DX, DY, H;
  // Forcing (centre).
  Field PA, UW, VW;
  // Wind stress (centre).
  Field WSPD, CDA, TAUX, TAUY;
  // Wind stress at the velocity points.
  Field TAUXU, TAUYV;
  // Static coefficients (centre).
  Field LATR, FCOR, CDB;
  // Viscosity and vorticity (corner).
  Field AH, VORT;
  // Prognostic fields and the new time level.
  Field U, V, ETA, UNEW, VNEW;
  // Manning's n (s m^-1/3, centre), read with the friction law "manning".
  Field MANN;
  // The prescribed level of the open cells in this step (m, centre), with
  // OPEN_LEVEL; 0 elsewhere.
  Field ETAB;
  // The external velocity of the Flather form at the open cells (m/s, the
  // velocity of the face of w: a parent run's), 0 elsewhere and without one.
  Field WEXT;
  // The equilibrium tide of this step (m, centre), with POTENTIAL.
  Field ETQ;

  // Every field above, for whoever treats them all alike.
  static constexpr int FIELD_COUNT = 28;
  static Field ModelState::*const FIELDS[FIELD_COUNT];
};

// Sets the configuration of the run c: the scheme's fixed values (PI, Z0,
// CVISC, AHMIN, the tidal amplitudes and periods), then from c the grid size
// NX, NY, the step DT, PAMB, WIND, the step counts NSTEPS and NOUT, the
// scheme with DRYD and MSL, the drag law DRAG and its cap CDMAX, the physics
// switches FRICTION, CORIOLIS and VISCOSITY, the open boundaries' OPEN_LEVEL
// and BFORM, the tidal POTENTIAL, and RAMP = 1. The only place
// that sets them, with set_step.
void set_configuration(ModelState& s, const RunConfig& c);

// The step DT and the step counts NSTEPS and NOUT from c: part of
// set_configuration, and again once the step "auto" is chosen.
void set_step(ModelState& s, const RunConfig& c);

// The fixed program's configuration: that of RunConfig{}.
void set_configuration(ModelState& s);

}  // namespace surge
