use XML::DOM;
