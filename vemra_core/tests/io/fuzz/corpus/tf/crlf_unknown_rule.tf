layerDefinitions( techLayers( ( M1 1 ) ) )
physicalRules( spacingRules( ( maxWidth "M1" 0.1 ) ;c 
 ) )
