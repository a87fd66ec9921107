# The dialog templates and the bitmap they show, as RESOURCES entries of
# quarn_embed_resources: for aac.so, and for the tests that run these dialogs under the
# plug-in's module name.
set(QUARN_DIALOG_RESOURCES
  DIALOG 4003 ${CMAKE_SOURCE_DIR}/res/dialogs/4003.dlg
  DIALOG 5000 ${CMAKE_SOURCE_DIR}/res/dialogs/5000.dlg
  DIALOG 5009 ${CMAKE_SOURCE_DIR}/res/dialogs/5009.dlg
  BITMAP 5006 ${CMAKE_SOURCE_DIR}/res/bitmaps/5006.bmp)
