#pragma once
// The outcome of an operation that can fail (see platform/status.h): the one
// type every part of the system returns, the platform's file functions too.
#include "platform/status.h"
