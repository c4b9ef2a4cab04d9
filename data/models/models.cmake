# The printer models the suite installs, with the model number their
# per-model program names carry. The LPRng paper size tool knows only the
# first six models; the last two get no vdpapertoollpr of their own.
set(VD_MODELS kx7310e kx7510e kx7520em kx7610e kx7620em kx7650emvc kx6130m kx6020)
set(VD_PAPERTOOL_LPR_MODELS kx7310e kx7510e kx7520em kx7610e kx7620em kx7650emvc)

# Page length in dots given to continuous tape in the paper information:
# 1800 dots (152.4 mm, 6 inches), the length of the largest die-cut label, so
# a document laid out for a 102 x 152 label prints unchanged on 102 mm tape.
# With Trimtape ON the filter cuts the blank end off each piece; other fixed
# lengths are added as custom labels of media type 0.
set(VD_TAPE_PAGE_LENGTH_DOTS 1800)

# The number of built-in media in media.txt; the generator checks it, so a
# medium added or lost by mistake stops the build.
set(VD_BUILTIN_MEDIA_COUNT 21)
