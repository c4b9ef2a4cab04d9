// Process resources of the filter: the send buffer in front of the spool
// file, the termination handler and the marker file.
#pragma once

#include <cstdint>

int AllocSendBuffer(int32_t model);
void ResetSendBuffer();
void FlushSendBuffer();
int SendBufferAppend(const int32_t& length, const uint8_t* bytes);
void FreeSendBuffer();
[[noreturn]] void OnTerminate(int signal);
void ArmTerminationHandler();
void IgnoreTermination();
void ReleaseSharedMarker();
