! The yardstick of the speed figures in bench/README.md: the no-argument
! storm-surge run written the plain way, one serial pass over global
! 500 x 500 fields per phase, in the order of a step. Same inputs, same
! output files as build/surge without arguments; it is never shipped.
!
! Literals without a D exponent are default (single-precision) reals on
! purpose: mixed with the double-precision fields they widen to the double
! values the scheme is defined with (9.81 enters as 9.8100004196167).
!
! Built by bench/reference/CMakeLists.txt, which holds the flags.

module model
  implicit none
  integer, parameter :: NMAX = 500
  integer, parameter :: ISTA = 26, JSTA = 42
  character, parameter :: CR = char(13)
  ! The number that stands for 2 pi in the tidal boundary: the single 6.2832
  ! widened, so that the step number multiplies it in double precision.
  double precision, parameter :: TWOPI = 6.2832

  double precision, dimension(NMAX, NMAX) :: LON, LAT, DX, DY, H, PA, UW, VW, &
    WSPD, CDA, TAUX, TAUY, TAUXU, TAUYV, LATR, FCOR, CDB, AH, VORT, U, V, ETA, &
    UNEW, VNEW

  integer :: NX, NY, NSTEPMAX, NSTEP, TIME
  double precision :: PI, DT, Z0, CVISC, AHMIN, OMEGA, TMOD, C, WLEN
  double precision :: AMPN, AMPS, AMPW, AMPE, PERN, PERS, PERW, PERE
  real :: HOURS
  character(len=2) :: HH = char(0)//char(0)
end module model

program surge_reference
  use model
  implicit none
  integer :: t

  write (*, '(A)') ' Simulation started'//CR
  call configure
  call read_grid
  call static_fields
  call open_stations
  call read_forcing
  NSTEP = 0
  TIME = 0

  do
    ! Clock
    NSTEP = NSTEP + 1
    TIME = int(TIME + DT)
    HOURS = real(TIME)/3600.0
    TMOD = dble(TIME - 3600*(TIME/3600))
    if (HOURS == aint(HOURS)) then
      t = int(HOURS/10.0)
      HH(1:1) = char(48 + t)
      HH(2:2) = char(int(HOURS - 10*t + 48.0))
    end if

    call wind_stress
    call sea_level
    call u_momentum
    call v_momentum
    call eddy_viscosity

    if (TMOD == 0.0d0) then
      call write_stations
      call write_snapshot
    end if

    if (NSTEP - 10000*(NSTEP/10000) == 0) then
      if (NSTEP >= NSTEPMAX) exit
    end if
  end do
end program surge_reference

subroutine configure
  use model
  implicit none
  NX = 62
  NY = 46
  PI = 3.1415927
  DT = 1.0
  NSTEPMAX = 86400
  Z0 = 0.01
  CVISC = 0.1
  AHMIN = 5.0
  AMPN = 0.0
  AMPS = 0.0
  AMPW = 0.0
  AMPE = 0.0
  PERN = 10.0
  PERS = 10.0
  PERW = 10.0
  PERE = 10.0
end subroutine configure

! Opens an input file for reading and writing, read-only where writing is
! refused; a missing file is created empty and fails at its first read.
subroutine open_input(unit, name)
  implicit none
  integer, intent(in) :: unit
  character(len=*), intent(in) :: name
  integer :: ios
  open (unit, file=name, status='unknown', action='readwrite', iostat=ios)
  if (ios /= 0) open (unit, file=name, status='unknown', action='read')
end subroutine open_input

! One list-directed statement per cell: I, J and the five values stored at
! (I,J). The file stays open until the program ends.
subroutine read_grid
  use model
  implicit none
  integer :: K, L, I, J
  call open_input(60, 'Bathymetry.dat')
  I = 0
  J = 0
  do L = 1, NY
    do K = 1, NX
      read (60, *) I, J, LON(I, J), LAT(I, J), DX(I, J), DY(I, J), H(I, J)
    end do
  end do
end subroutine read_grid

subroutine static_fields
  use model
  implicit none
  integer :: I, J
  double precision :: q
  do J = 1, NY - 1
    do I = 1, NX - 1
      LATR(I, J) = (PI*LAT(I, J))/180.0d0
      OMEGA = (PI*2.0d0)/86400.0d0
      FCOR(I, J) = sin(LATR(I, J))*(OMEGA*2.0d0)
    end do
  end do
  do J = 1, NY - 1
    do I = 1, NX - 1
      if (H(I, J) > 1.0d0) then
        q = 0.4/(log(H(I, J)/Z0) - 1.0d0)
        CDB(I, J) = q*q
      else
        CDB(I, J) = 0.0d0
      end if
    end do
  end do
  do J = 1, NY - 1
    do I = 1, NX - 1
      AH(I, J) = 0.0d0
    end do
  end do
  do I = 1, NX
    do J = 1, NY
      U(I, J) = 0.0d0
      V(I, J) = 0.0d0
      ETA(I, J) = 0.0d0
    end do
  end do
end subroutine static_fields

subroutine open_stations
  use model
  implicit none
  open (10, file='Stations_Elevations.dat', status='unknown', action='readwrite')
  write (10, '(A)') 'Dornavicksby'//CR
  open (11, file='Stations_Currents.dat', status='unknown', action='readwrite')
  write (11, '(A,1X,A)') 'Dornavicksby_U', 'Dornavicksby_V'//CR
end subroutine open_stations

! One value per statement, the three files in step, rows south to north.
subroutine read_forcing
  use model
  implicit none
  integer :: K, L
  call open_input(20, 'pressure.dat')
  call open_input(21, 'Uwind.dat')
  call open_input(22, 'Vwind.dat')
  do L = 1, NY
    do K = 1, NX
      read (20, *) PA(K, L)
      read (21, *) UW(K, L)
      read (22, *) VW(K, L)
    end do
  end do
  close (20)
  close (21)
  close (22)
end subroutine read_forcing

! Drag from the wind as it stands, then the built-in uniform wind (0, -2 m/s)
! and the kinematic stress from it.
subroutine wind_stress
  use model
  implicit none
  integer :: I, J
  do I = 1, NX - 1
    do J = 1, NY - 1
      WSPD(I, J) = sqrt(VW(I, J)**2 + UW(I, J)**2)
      CDA(I, J) = ((WSPD(I, J)*0.066 + 0.63)*0.0011707317)/1000.0d0
    end do
  end do
  do I = 1, NX - 1
    do J = 1, NY - 1
      VW(I, J) = -2.0d0
      UW(I, J) = 0.0d0
      TAUX(I, J) = sqrt(VW(I, J)**2 + UW(I, J)**2)*(CDA(I, J)*UW(I, J))
      TAUY(I, J) = sqrt(VW(I, J)**2 + UW(I, J)**2)*(CDA(I, J)*VW(I, J))
    end do
  end do
end subroutine wind_stress

! Continuity in place, with dry cells and the four open boundaries.
subroutine sea_level
  use model
  implicit none
  integer :: I, J
  do J = 2, NY - 2
    do I = 2, NX - 2
      if (.not. (H(I, J) > 1.0d0)) then
        ETA(I, J) = 0.0d0
      else if (J == 2 .and. H(I, 1) > 1.0d0) then
        if (AMPS < 0.01) then
          ETA(I, J) = (101200.0d0 - PA(I, J))/10055.25d0 - sqrt(H(I, J)/9.81)*V(I, J + 1)
        else
          call incoming_wave(I, J, AMPS, PERS, ETA(I, J + 1))
        end if
      else if (J == NY - 2 .and. H(I, NY - 1) > 1.0d0) then
        if (AMPN < 0.01) then
          ETA(I, J) = (101200.0d0 - PA(I, J))/10055.25d0 + sqrt(H(I, J)/9.81)*V(I, J)
        else
          call incoming_wave(I, J, AMPN, PERN, ETA(I, J - 1))
        end if
      else if (I == 2 .and. H(1, J) > 1.0d0) then
        if (AMPW < 0.01) then
          ETA(I, J) = (101200.0d0 - PA(I, J))/10055.25d0 - sqrt(H(I, J)/9.81)*U(I, J)
        else
          call incoming_wave(I, J, AMPW, PERW, ETA(I + 1, J))
        end if
      else if (I == NX - 2 .and. H(NX - 1, J) > 1.0d0) then
        if (AMPE < 0.01) then
          ETA(I, J) = (101200.0d0 - PA(I, J))/10055.25d0 + sqrt(H(I, J)/9.81)*U(I, J)
        else
          call incoming_wave(I, J, AMPE, PERE, ETA(I - 1, J))
        end if
      else
        ETA(I, J) = ETA(I, J) - 0.5d0*DT*( &
          ((H(I, J + 1) + H(I, J))*V(I, J + 1) - (H(I, J) + H(I, J - 1))*V(I, J))/DY(I, J) + &
          ((H(I + 1, J) + H(I, J))*U(I + 1, J) - (H(I, J) + H(I - 1, J))*U(I, J))/DX(I, J))
        if (abs(ETA(I, J)) < 1.0e-7) ETA(I, J) = 0.0d0
      end if
    end do
  end do
end subroutine sea_level

subroutine incoming_wave(I, J, A, T, ETAIN)
  use model
  implicit none
  integer, intent(in) :: I, J
  double precision, intent(in) :: A, T, ETAIN
  C = sqrt(H(I, J)*9.81)
  WLEN = C*T
  ETA(I, J) = ETA(I, J) + A*sin(TWOPI*DT/T)*cos(TWOPI*NSTEP*DT/T) + (DT*C/DX(I, J))* &
    (A*sin(TWOPI*DX(I, J)/WLEN)*cos(TWOPI*(NSTEP - 1)*DT/T) + ETAIN - ETA(I, J))
end subroutine incoming_wave

subroutine u_momentum
  use model
  implicit none
  integer :: I, J
  double precision :: HM, VBAR, CDBM, FRIC, AHM, ADVX, ADVY
  do J = 2, NY - 2
    do I = 3, NX - 2
      if (H(I, J) < 2.0d0 .or. H(I - 1, J) < 2.0d0) then
        UNEW(I, J) = 0.0d0
        cycle
      end if
      HM = (H(I, J) + H(I - 1, J))/2.0d0
      TAUXU(I, J) = (TAUX(I, J) + TAUX(I - 1, J))*0.5d0
      VBAR = (V(I, J) + V(I - 1, J) + V(I, J + 1) + V(I - 1, J + 1))/4.0d0
      CDBM = (CDB(I, J) + CDB(I - 1, J))/2.0d0
      FRIC = sqrt(VBAR**2 + U(I, J)**2)*(CDBM*U(I, J))
      AHM = (AH(I, J) + AH(I, J + 1))/2.0d0
      ADVX = (U(I + 1, J) - U(I - 1, J))*U(I, J)/2.0d0/DX(I, J)
      ADVY = (U(I, J + 1) - U(I, J - 1))*VBAR/2.0d0/DY(I, J)
      if (FRIC > 100000.0d0) call friction_alarm(I, J, FRIC)
      UNEW(I, J) = U(I, J) - DT*(FRIC/HM + (PA(I, J) - PA(I - 1, J))/(DX(I, J)*1025.0d0) &
        + 9.81*(ETA(I, J) - ETA(I - 1, J))/DX(I, J) + ADVY + ADVX - VBAR*FCOR(I, J) &
        - TAUXU(I, J)/HM - AHM*(U(I + 1, J) + U(I - 1, J) + U(I, J + 1) + U(I, J - 1) &
        - 4.0d0*U(I, J))/(DX(I, J)*DY(I, J)))
      if (abs(UNEW(I, J)) < 1.0e-6) UNEW(I, J) = 0.0d0
    end do
  end do
  do J = 2, NY - 2
    if (.not. (H(1, J) < 2.0d0)) UNEW(2, J) = UNEW(3, J)
    if (.not. (H(NX - 1, J) < 2.0d0)) UNEW(NX - 1, J) = UNEW(NX - 2, J)
  end do
  do I = 2, NX - 1
    if (.not. (H(I, 1) < 2.0d0) .and. .not. (H(I - 1, 1) < 0.1)) UNEW(I, 1) = UNEW(I, 2)
    if (.not. (H(I, NY - 1) < 2.0d0) .and. .not. (H(I - 1, NY - 1) < 2.0d0)) &
      UNEW(I, NY - 1) = UNEW(I, NY - 2)
  end do
end subroutine u_momentum

subroutine v_momentum
  use model
  implicit none
  integer :: I, J
  double precision :: HM, UBAR, CDBM, FRIC, AHM, ADVX, ADVY
  do J = 3, NY - 2
    do I = 2, NX - 2
      if (H(I, J) < 2.0d0 .or. H(I, J - 1) < 2.0d0) then
        VNEW(I, J) = 0.0d0
        cycle
      end if
      HM = (H(I, J) + H(I, J - 1))/2.0d0
      TAUYV(I, J) = (TAUY(I, J) + TAUY(I, J - 1))*0.5d0
      UBAR = (U(I, J) + U(I + 1, J) + U(I, J - 1) + U(I + 1, J - 1))/4.0d0
      CDBM = (CDB(I, J) + CDB(I, J - 1))/2.0d0
      FRIC = sqrt(UBAR**2 + V(I, J)**2)*(CDBM*V(I, J))
      AHM = (AH(I, J) + AH(I + 1, J))/2.0d0
      ADVX = (V(I + 1, J) - V(I - 1, J))*UBAR/2.0d0/DX(I, J)
      ADVY = (V(I, J + 1) - V(I, J - 1))*V(I, J)/2.0d0/DY(I, J)
      VNEW(I, J) = V(I, J) - DT*(FRIC/HM + (PA(I, J) - PA(I, J - 1))/(DY(I, J)*1025.0d0) &
        + 9.81*(ETA(I, J) - ETA(I, J - 1))/DY(I, J) + UBAR*FCOR(I, J) - TAUYV(I, J)/HM &
        - AHM*(V(I, J + 1) + V(I, J - 1) + V(I + 1, J) + V(I - 1, J) - 4.0d0*V(I, J)) &
        /(DX(I, J)*DY(I, J)) + ADVX + ADVY)
      if (abs(VNEW(I, J)) < 1.0e-6) VNEW(I, J) = 0.0d0
    end do
  end do
  do I = 2, NX - 2
    if (.not. (H(I, 1) < 2.0d0)) VNEW(I, 2) = VNEW(I, 3)
    if (.not. (H(I, NY - 1) < 2.0d0)) VNEW(I, NY - 1) = VNEW(I, NY - 2)
  end do
  do J = 2, NY - 1
    if (.not. (H(1, J) < 2.0d0) .and. .not. (H(1, J - 1) < 2.0d0)) VNEW(1, J) = VNEW(2, J)
    if (.not. (H(NX - 1, J) < 2.0d0) .and. .not. (H(NX - 1, J - 1) < 2.0d0)) &
      VNEW(NX - 1, J) = VNEW(NX - 2, J)
  end do
  do J = 1, NY - 1
    do I = 1, NX - 1
      V(I, J) = VNEW(I, J)
      U(I, J) = UNEW(I, J)
    end do
  end do
end subroutine v_momentum

subroutine eddy_viscosity
  use model
  implicit none
  integer :: I, J
  do J = 2, NY - 2
    do I = 2, NX - 2
      VORT(I, J) = (U(I, J) - U(I, J - 1))/DY(I, J - 1) - (V(I, J) - V(I - 1, J))/DX(I - 1, J)
    end do
  end do
  do J = 2, NY - 2
    do I = 2, NX - 2
      AH(I, J) = CVISC*DX(I, J)*DY(I, J)*sqrt((VORT(I, J + 1) - VORT(I, J - 1))**2 &
        + (VORT(I + 1, J) - VORT(I - 1, J))**2)
      if (AH(I, J) < AHMIN) AH(I, J) = AHMIN
    end do
  end do
end subroutine eddy_viscosity

subroutine write_stations
  use model
  implicit none
  write (10, '(F10.5,A)') ETA(ISTA, JSTA), CR
  write (11, '(F10.5,1X,F10.5,A)') U(ISTA, JSTA), V(ISTA, JSTA), CR
end subroutine write_stations

subroutine write_snapshot
  use model
  implicit none
  integer :: I, J
  character(len=24) :: name
  name = 'Horizontal_fields_'//HH//'.dat'
  open (983, file=name, status='unknown', action='readwrite')
  write (*, '(A)') ' '//name//CR
  do J = 1, NY
    do I = 1, NX
      write (983, '(2I5,5F9.4,A)') I, J, LON(I, J), LAT(I, J), U(I, J), V(I, J), ETA(I, J), CR
    end do
  end do
  close (983)
end subroutine write_snapshot

! Reports the point and waits for an empty line; any other line is run as a
! command first. The end of standard input continues the run.
subroutine friction_alarm(I, J, FRIC)
  use model
  implicit none
  integer, intent(in) :: I, J
  double precision, intent(in) :: FRIC
  character(len=1024) :: line
  integer :: ios
  write (*, *) 'FRICT=', NSTEP, I, J, FRIC, ETA(I, J), U(I, J), V(I, J)
  do
    write (*, '(A)') 'Pause - Enter command<CR> or <CR> to continue.'
    read (*, '(A)', iostat=ios) line
    if (ios /= 0 .or. len_trim(line) == 0 .or. line(1:1) == CR) exit
    call execute_command_line(trim(line))
  end do
end subroutine friction_alarm
