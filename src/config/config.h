#pragma once

// The configuration module's public header: the document, its sections and their operations.

#include "config/app_config.h"
#include "config/defaults.h"
#include "config/fields.h"
#include "config/payments.h"
#include "config/presentation_sections.h"
#include "config/schedule_sections.h"
