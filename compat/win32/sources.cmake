target_sources(plenwick_compat PRIVATE ${CMAKE_CURRENT_LIST_DIR}/base.cpp)
