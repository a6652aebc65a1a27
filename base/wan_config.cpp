#include "base/wan_config.h"

#include "base/secret_memory.h"

WanConfig::~WanConfig() {
    WipeSecret(pppoePassword);
}
