# The contract (contract/contract.json) as CMake sees it: the default
# argument document as JSON text, for tests that compare a host's document
# with it. Read at configure time; changing the contract reconfigures.
set(TESSEL_DUVU_CONTRACT ${PROJECT_SOURCE_DIR}/contract/contract.json)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TESSEL_DUVU_CONTRACT})
file(READ ${TESSEL_DUVU_CONTRACT} contract_text)
string(JSON member_count LENGTH "${contract_text}" members)
math(EXPR last_member "${member_count} - 1")
set(members "")
foreach(index RANGE ${last_member})
  string(JSON name GET "${contract_text}" members ${index} name)
  string(JSON value GET "${contract_text}" members ${index} default)
  list(APPEND members "\"${name}\":${value}")
endforeach()
list(JOIN members "," members)
set(TESSEL_DUVU_DEFAULT_DOCUMENT "{${members}}")
unset(contract_text)
unset(members)
