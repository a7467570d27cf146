// The raster codec module every band engine shares: the row primitives, the
// PCL compression methods and the printer's own methods and plane codecs.
#pragma once

#include "driver/graphics/compress_pcl.h"
#include "driver/graphics/compress_vendor.h"
#include "driver/graphics/raster_rows.h"
