#include "core/model_state.hpp"

#include "core/run_config.hpp"

namespace surge {

Field ModelState::*const ModelState::FIELDS[FIELD_COUNT] = {
    &ModelState::LON,  &ModelState::LAT,  &ModelState::DX,    &ModelState::DY,    &ModelState::H,
    &ModelState::PA,   &ModelState::UW,   &ModelState::VW,    &ModelState::WSPD,  &ModelState::CDA,
    &ModelState::TAUX, &ModelState::TAUY, &ModelState::TAUXU, &ModelState::TAUYV, &ModelState::LATR,
    &ModelState::FCOR, &ModelState::CDB,  &ModelState::AH,    &ModelState::VORT,  &ModelState::U,
    &ModelState::V,    &ModelState::ETA,  &ModelState::UNEW,  &ModelState::VNEW,  &ModelState::MANN,
    &ModelState::ETAB, &ModelState::WEXT, &ModelState::ETQ};

ModelState::ModelState(const FieldShape& shape)
    : LON(shape),
      LAT(shape),
      DX(shape),
      DY(shape),
      H(shape),
      PA(shape),
      UW(shape),
      VW(shape),
      WSPD(shape),
      CDA(shape),
      TAUX(shape),
      TAUY(shape),
      TAUXU(shape),
      TAUYV(shape),
      LATR(shape),
      FCOR(shape),
      CDB(shape),
      AH(shape),
      VORT(shape),
      U(shape),
      V(shape),
      ETA(shape),
      UNEW(shape),
      VNEW(shape),
      MANN(shape),
      ETAB(shape),
      WEXT(shape),
      ETQ(shape) {}

void set_configuration(ModelState& s, const RunConfig& c) {
  s.NX = c.grid.nx;
  s.NY = c.grid.ny;
  s.PI = 3.1415927410125732;      // 3.1415927 single
  s.Z0 = 0.009999999776482582;    // 0.01 single
  s.CVISC = 0.10000000149011612;  // 0.1 single
  s.AHMIN = 5.0;
  s.AMPN = 0.0;
  s.AMPS = 0.0;
  s.AMPW = 0.0;
  s.AMPE = 0.0;
  s.PERN = 10.0;
  s.PERS = 10.0;
  s.PERW = 10.0;
  s.PERE = 10.0;
  s.PAMB = c.forcing.reference_pressure;
  s.WIND = c.forcing.wind;
  set_step(s, c);
  s.SCHEME = c.physics.scheme;
  s.DRYD = c.physics.dry_depth;
  s.MSL = c.physics.mean_sea_level;
  s.DRAG = c.physics.wind_drag;
  s.CDMAX = c.physics.wind_drag_max;
  s.FRICTION = c.physics.bottom_friction;
  s.CORIOLIS = c.physics.coriolis;
  s.VISCOSITY = c.physics.viscosity;
  s.BFORM = c.boundary.form;
  s.OPEN_LEVEL =
      !c.tide.boundary.empty() || !c.boundary.levels.empty() || c.boundary.form != BoundaryForm::radiation;
  s.POTENTIAL = c.tide.potential;
  s.RAMP = 1.0;
  const FieldShape shape = grid_shape(s.NX, s.NY);
  for (Field ModelState::*f : ModelState::FIELDS)
    if ((s.*f).shape() != shape) s.*f = Field(shape);
}

void set_step(ModelState& s, const RunConfig& c) {
  s.DT = c.time.step_seconds;
  s.NSTEPS = c.step_count();
  s.NOUT = c.output_every();
}

void set_configuration(ModelState& s) {
  set_configuration(s, RunConfig{});
}

}  // namespace surge
