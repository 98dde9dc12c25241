// Start-up of the thumbnail view's embedded resources (the preset frame
// pictures): registers them for lookup by name; later calls do nothing. The
// table is generated from resources/ (project_embed_resources).
#pragma once

void InitThumbnailResources();
