#pragma once

// Every record the organisation server answers with.
#include "api/activity_item.h"
#include "api/challenge.h"
#include "api/device_accounts.h"
#include "api/enrollment_details.h"
#include "api/remote_account.h"
#include "api/server_enums.h"
