# The Office ribbon templates (resources/ribbons), TEXT resources of every program that stores
# PowerPoint or Excel files, and of the tests that inject them. Use inside the target's one call:
#   corvantis_add_resources(<target> ${CORVANTIS_RIBBON_RESOURCES} [RESOURCE ...] [DEPENDS ...])
set(CORVANTIS_RIBBON_DIR ${PROJECT_SOURCE_DIR}/resources/ribbons)
set(CORVANTIS_RIBBON_RESOURCES
  RESOURCE CUSTOMUI_PPT_2007 TEXT ${CORVANTIS_RIBBON_DIR}/CUSTOMUI_PPT_2007.xml
  RESOURCE CUSTOMUI_PPT_2010 TEXT ${CORVANTIS_RIBBON_DIR}/CUSTOMUI_PPT_2010.xml
  RESOURCE CUSTOMUI_XLS_2007 TEXT ${CORVANTIS_RIBBON_DIR}/CUSTOMUI_XLS_2007.xml
  RESOURCE CUSTOMUI_XLS_2010 TEXT ${CORVANTIS_RIBBON_DIR}/CUSTOMUI_XLS_2010.xml)
