#pragma once

// A browser needs none of root's powers: started by root, it gives up its
// capabilities before the engine starts its processes, keeping in the
// bounding set only what the web-process sandbox needs to set itself up;
// the web processes inside it get none.
void give_up_capabilities();
