# Installation layout: /opt/vandrel/Quilby/<model>/inf and .../lpd per model.
# (Filled in with the model data.)
