// Everything a test or tool needs to load the plugin and drive it like an FFGL host.
#pragma once

#include "DynamicLibrary.h"
#include "GLCallCheck.h"
#include "GLObjectCensus.h"
#include "GLStateCheck.h"
#include "HeadlessGL.h"
#include "HostABI.h"
#include "HostFramebuffer.h"
#include "HostTexture.h"
#include "PluginBinary.h"
#include "PluginInstance.h"
