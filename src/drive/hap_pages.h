#pragma once

// Every typed view of the configuration pages, HAP1 .. HAP15.

#include "drive/hap_autologin.h"
#include "drive/hap_conditions.h"
#include "drive/hap_keys.h"
#include "drive/hap_log.h"
#include "drive/hap_state.h"
