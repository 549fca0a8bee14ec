; a comment line
layerDefinitions(
  techLayers(
    ( M1 10 m1 )
    ( "M2" 11 )
  ) ;techLayers
)
physicalRules(
  spacingRules(
    ( minWidth "M1" 0.1 )        ; M1.W.1
    ( minSpacing "M1" "M2" 0.05 )
  )
  mfgGridResolution( ( 0.005 ) )
)
