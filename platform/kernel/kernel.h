// KERNEL of the Windows layer: one include for the kit's code.
#pragma once

#include "platform/kernel/types.h"
#include "platform/kernel/reset.h"
