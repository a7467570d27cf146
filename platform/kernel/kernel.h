// KERNEL of the Windows layer: one include for the kit's code.
#pragma once

#include "platform/kernel/types.h"
#include "platform/kernel/reset.h"
#include "platform/kernel/diag.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/inject.h"
#include "platform/kernel/leaks.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/strings.h"
#include "platform/kernel/wsprintf.h"
#include "platform/kernel/atoms.h"
#include "platform/kernel/system.h"
