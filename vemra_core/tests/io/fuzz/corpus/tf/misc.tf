layerRules( streamLayers( ( ( "Mü" "drawing" ) 70000 0 t ) ) layerFunctions( ( M1 "metal" 3 ) ) viaLayers( ( a b c ) ) )
electricalRules( characterizationRules( ( sheetRes "M1" 0.1 ) ( areaCap "M1" 1e-5 ) ) )
"unterminated