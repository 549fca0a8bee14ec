; Sample technology for the reader's tests: every section and sub-section
; the reader knows, and some it does not.

controls(
  techParams(
    ( mfgGrid        0.005 )
    ( dbuPerUU       1000 )
  ) ;techParams
  viewTypeUnits(
    ( maskLayout "micron" 1000 )
  )
)

layerDefinitions(
  techPurposes(
    ( drawing   252  drw )
    ( pin       251 )
  )
  techLayers(
    ; name    number  abbreviation
    ( METAL1  31      M1 )
    ( VIA1    51      V1 )
    ( "METAL2" 32     "M2" )
    ( POLY    10 )
  )
  techLayerPurposePriorities(
    ( METAL1 drawing )
    ( METAL1 pin )
  )
  techDisplays(
    ( METAL1 drawing metal1 t t t t t )
  )
)

layerRules(
  equivalentLayers(
    ( "METAL1" "METAL1_ALIAS" )
  )
  viaLayers(
    ( METAL1 VIA1 METAL2 )
    ( METAL2 VIA2 METAL3 )          ; VIA2 is not a defined layer
  )
  streamLayers(
    ( ( "METAL1" "drawing" ) 31 0 t )
    ( ( "METAL1" "pin" )     31 2 t )
    ( ( "UNKNOWN" "drawing" ) 99 0 nil )
  )
  layerFunctions(
    ( METAL1 "metal" 1 )
    ( METAL1 "routing" )
    ( VIA1 "cut" 2 )
    ( POLY "poly" )
  )
)

physicalRules(
  spacingRules(
    ( minWidth     "METAL1"          0.1 )        ; M1.W.1
    ( minWidth     "METAL1"          0.12 )
    ( minWidth     "METAL1"          0.14 )
    ( minWidth     "METAL1"          0.16 )
    ( minSpacing   "METAL1"          0.1 )
    ( minSpacing   "METAL1" "METAL2" 0.05 )
    ( minNotch     "METAL2"          0.07 )
    ( minArea      "METAL1"          0.0124 )
  )
  orderedSpacingRules(
    ( minEnclosure "METAL1" "VIA1"   0.01 )       ; V1.EN.1
  )
  mfgGridResolution(
    ( 0.005 )
  )
)

electricalRules(
  characterizationRules(
    ( sheetRes   "METAL1" 0.08 )
    ( contactRes "VIA1"   2.5 )                    ; per cut
    ( areaCap    "METAL1" 3.5e-5 )
    ( sheetRes   "UNKNOWN" 1 )
  )
)
