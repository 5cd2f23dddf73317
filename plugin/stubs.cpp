// Placeholders for the exports whose components have not landed yet, so that
// the module exports its whole table from the start. Each block below belongs
// to the component named in its heading: whoever builds that component deletes
// the block in the same commit that adds the real function. Until then each
// export reports nothing and answers 0.
#include "z32bmp.h"

extern "C" {

}  // extern "C"
