/// @file
/// The one header a tracker driver includes: every exported class and record.
#ifndef TRACKERCOMP_TRACKERCOMP_H
#define TRACKERCOMP_TRACKERCOMP_H

#include "trackercomp/export.h"
#include "trackercomp/result_codes.h"
#include "trackercomp/records.h"
#include "trackercomp/load_finding.h"
#include "trackercomp/critical_section.h"
#include "trackercomp/encoder.h"
#include "trackercomp/level.h"
#include "trackercomp/photo_sensor.h"
#include "trackercomp/prm_manager.h"
#include "trackercomp/parameter_indexes.h"
#include "trackercomp/kinematic_block.h"
#include "trackercomp/ini_layout.h"
#include "trackercomp/bspline_file.h"
#include "trackercomp/landform_cell_index.h"
#include "trackercomp/landform.h"
#include "trackercomp/fly_curve.h"
#include "trackercomp/fly_table.h"
#include "trackercomp/adm_module.h"
#include "trackercomp/tracker.h"
#include "trackercomp/air_factor.h"
#include "trackercomp/clock.h"
#include "trackercomp/prm_layout.h"
#include "trackercomp/prm_format.h"
#include "trackercomp/prm_document.h"
#include "trackercomp/token_reader.h"
#include "trackercomp/startup.h"

#endif
