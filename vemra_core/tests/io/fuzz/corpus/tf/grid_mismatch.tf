controls( techParams( ( mfgGrid 0.005 ) ) )
physicalRules( mfgGridResolution( ( 0.01 ) ) )
