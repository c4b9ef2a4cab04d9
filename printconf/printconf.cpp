// The settings tool workflow: model from the program name, usage texts and
// the application of option pairs to the rc file.
#include "common/params.h"
