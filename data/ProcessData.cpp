#include "data/ProcessData.h"

LineStore& TheLineStore()
{
    // Never destroyed: a detached reader thread may still append while the process ends.
    static LineStore* const store = new LineStore;
    return *store;
}

ValueFrame& TheValueFrame()
{
    static ValueFrame frame;
    return frame;
}
