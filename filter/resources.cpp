// Process resources: send buffer, termination handler, marker file.
// Placeholder bodies until this room is built; they keep the suite linking.
#include "filter/resources.h"

#include <cstdlib>

int AllocSendBuffer(int32_t)
{
    return 1;
}

void ResetSendBuffer()
{
}

void FlushSendBuffer()
{
}

int SendBufferAppend(const int32_t&, const uint8_t*)
{
    return 0;
}

void FreeSendBuffer()
{
}

void OnTerminate(int)
{
    std::_Exit(0);
}

void ArmTerminationHandler()
{
}

void IgnoreTermination()
{
}

void ReleaseSharedMarker()
{
}
