#include "flows/flow_context.h"
